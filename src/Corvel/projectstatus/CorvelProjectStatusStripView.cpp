/*
 * Turns a project snapshot and its running flags into a one-row strip of coloured status texts and
 * action buttons. State enters through the strip's setState(), which gives the snapshot to the
 * information section and the whole state to the action section. Both first compute plain values
 * in a static function, labels() or content(), and then copy them into widgets that were built
 * once in the constructor. The information section also measures its rows and shows the one that
 * fits. Clicks leave through the callbacks in CorvelProjectStatusActions, so the strip does no
 * project work itself and changes its look only when new state arrives.
 */
#include "CorvelProjectStatusStripView.h"

#include "CorvelInk.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTextDocument>
#include <QToolButton>

#include "CorvelProjectTaskValues.h"
#include "CorvelSymbols.h"

namespace {

using Tint = CorvelProjectStatusLabel::Tint;
using Data = CorvelProjectStatusLabel::Data;
namespace Status = CorvelProjectSnapshotStatus;

constexpr int kIconPoints = 13;

// The normal and the disabled colour are read from the widget's palette at the moment of the call.
// Menu items get fresh colours on each opening, because their menus are refilled then.
QIcon symbolIcon(const QString& symbol, const QWidget* widget)
{
    const QPalette& palette = widget->palette();
    return CorvelSymbols::icon(symbol, kIconPoints, palette.color(QPalette::ButtonText),
                               palette.color(QPalette::Disabled, QPalette::ButtonText));
}

// The parent owns the button. An empty help text is allowed: the stop buttons and the task menu
// get theirs later, from setState().
QToolButton* iconButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);  // borderless
    button->setFixedSize(20, 20);
    button->setIconSize(QSize(14, 14));
    button->setIcon(symbolIcon(symbol, button));
    button->setToolTip(help);
    return button;
}

// The menu is a child of the button, so menu() is non-null for as long as the button lives and the
// callers use it unchecked. InstantPopup opens the menu on the press itself, which is why no
// clicked handler is connected for these buttons.
QToolButton* menuButton(const QString& symbol, QWidget* parent)
{
    auto* button = iconButton(symbol, QString(), parent);
    button->setPopupMode(QToolButton::InstantPopup);
    // Without the menu's arrow indicator.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    button->setMenu(new QMenu(button));
    return button;
}

// An absent status and the status none give the same secondary tint, so a strip without a project
// folder does not look like one with a problem.
Tint accessTint(const std::optional<CorvelProjectAccessStatus>& status)
{
    if (!status) {
        return Tint::secondary;
    }
    switch (*status) {
    case CorvelProjectAccessStatus::active:
    case CorvelProjectAccessStatus::bookmark:
        return Tint::green;
    case CorvelProjectAccessStatus::savedPath:
    case CorvelProjectAccessStatus::bookmarkMissing:
        return Tint::orange;
    // Leaves the switch for the shared return below. With no default label, a compiler that warns
    // about switches can point out an enumerator added later.
    case CorvelProjectAccessStatus::none:
        break;
    }
    return Tint::secondary;
}




// One row of the task menu. The strings are Latin-1 literals, since content() converts them with
// fromLatin1(). The order of the table is the order in the menu, and compile has to stay first
// because content() takes the menu's tooltip from the first entry.
struct TaskFace {
    CorvelProjectTask task;
    const char* title;
    const char* symbol;
};
// The menu's short titles; package is never offered here.
constexpr TaskFace kTaskFaces[] = {
    {CorvelProjectTask::compile, "Build", "hammer"},
    {CorvelProjectTask::test, "Test", "checkmark.circle"},
    {CorvelProjectTask::ruff, "Ruff", "magnifyingglass"},
    {CorvelProjectTask::mypy, "Mypy", "checkmark.shield"},
    {CorvelProjectTask::analyze, "Analyze", "waveform.path.ecg"},
};

}  // namespace

// The return after the switch is reached only by a value outside the three enumerators, and gives
// the neutral tint.
CorvelProjectStatusTints::Tint CorvelProjectStatusTints::health(CorvelProjectHealthSeverity severity)
{
    switch (severity) {
    case CorvelProjectHealthSeverity::ok:
        return Tint::green;
    case CorvelProjectHealthSeverity::warning:
        return Tint::orange;
    case CorvelProjectHealthSeverity::error:
        return Tint::red;
    }
    return Tint::secondary;
}

// Red is kept for a definite issue. A Python version that does not match or cannot be determined
// is orange, and unverified stays secondary because nothing has been found wrong yet.
CorvelProjectStatusTints::Tint CorvelProjectStatusTints::interpreter(CorvelProjectInterpreterReadiness readiness)
{
    using R = CorvelProjectInterpreterReadiness;
    switch (readiness) {
    case R::issue:
        return Tint::red;
    case R::pythonIncompatible:
    case R::pythonRequirementUnknown:
        return Tint::orange;
    case R::ready:
        return Tint::green;
    case R::unverified:
        break;
    }
    return Tint::secondary;
}

// A missing helper or a broken interpreter is red, while a missing environment or a missing
// Pyright is orange. The three states where there is nothing to judge, such as a server that is
// turned off, share the secondary tint with unknown values.
CorvelProjectStatusTints::Tint CorvelProjectStatusTints::languageServer(CorvelProjectLanguageServerReadiness readiness)
{
    using R = CorvelProjectLanguageServerReadiness;
    switch (readiness) {
    case R::helperRequired:
    case R::interpreterIssue:
        return Tint::red;
    case R::virtualEnvironmentMissing:
    case R::pyrightMissing:
        return Tint::orange;
    case R::ready:
        return Tint::green;
    case R::disabled:
    case R::noProject:
    case R::toolsNotInspected:
        break;
    }
    return Tint::secondary;
}

// Qt decides by itself whether a tooltip is rich text, so a message that merely contains angle
// brackets could lose them. Such a text is escaped and wrapped as rich text on purpose, with
// pre-wrap keeping its line breaks and runs of spaces. Ordinary text is returned unchanged.
QString CorvelProjectStatusText::toolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// ---- label -------------------------------------------------------------------

CorvelProjectStatusLabel::CorvelProjectStatusLabel(QWidget* parent) : QLabel(parent)
{
    // QLabel's default guesses the format, and a project name or path that looks like markup would
    // be rendered instead of shown.
    setTextFormat(Qt::PlainText);
    // 11 points of the chrome, as every other bar's text.
    setFont(CorvelChromeFonts::system(11));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CorvelProjectStatusLabel::setData(const Data& data)
{
    // Equal data costs nothing, but only once a text is on screen. A new label holds default data,
    // and without the second condition a first call with equally default data would return before
    // the tint and the tooltip are set.
    if (data == m_data && !text().isEmpty()) {
        return;
    }
    // Compared before m_data is overwritten. Only the value affects sizeHint(), so a new colour or
    // help text needs no new layout.
    const bool widthChanges = data.value != m_data.value;
    // Has to be stored before elide() and updateGeometry(), because both end in code that measures
    // m_data.value.
    m_data = data;
    // From the inherited palette, so a theme change gives the new colour.
    CorvelProjectOverviewDetailRow::followTint(this, data.color);
    setToolTip(CorvelProjectStatusText::toolTip(data.help));
    elide();
    if (widthChanges) {
        updateGeometry();
        // A label of a hidden variant does not reach its layout through
        // updateGeometry(), and the layout would keep the old width.
        if (QWidget* row = parentWidget(); row && row->layout()) {
            row->layout()->invalidate();
        }
    }
}

// Measures the full value and not the text on screen, which may be cut. Otherwise a label that was
// shortened once would ask for the short width and never grow back. The 2 extra pixels are slack
// that elide() subtracts again.
QSize CorvelProjectStatusLabel::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(m_data.value) + 2, fontMetrics().height());
}

// Three ellipses wide, so a layout may squeeze the label far below its natural width and leave the
// shortening to elide().
QSize CorvelProjectStatusLabel::minimumSizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height());
}

void CorvelProjectStatusLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

// Works in two passes. For a value 100 pixels wide, sizeHint() is 102, so the first pass has a
// limit of at least 100 and puts in the whole text. The second runs only when the label is
// narrower than 102: at 101 the text still fits, at 60 it is cut in the middle. Starting from
// m_data.value each time lets a widened label regain its full text.
void CorvelProjectStatusLabel::elide()
{
    setText(fontMetrics().elidedText(m_data.value, Qt::ElideMiddle, qMax(width(), sizeHint().width() - 2)));
    if (width() < sizeHint().width()) {
        setText(fontMetrics().elidedText(m_data.value, Qt::ElideMiddle, width()));
    }
}

// ---- information section -----------------------------------------------------------

CorvelProjectStatusInfoSection::Labels
CorvelProjectStatusInfoSection::labels(const std::optional<CorvelProjectSnapshot>& snapshot)
{
    // Without a snapshot each label says that it is loading, in the neutral tint, so the strip has
    // its usual shape before the first refresh ends.
    if (!snapshot) {
        return {
            {QStringLiteral("Project: Loading"), Tint::secondary, QStringLiteral("Loading project folder access.")},
            {QStringLiteral("Health: Loading"), Tint::secondary, QStringLiteral("Loading project health.")},
            {QStringLiteral("Interpreter: Loading"), Tint::secondary, QString()},
            {QStringLiteral("LSP: Loading"), Tint::secondary, QStringLiteral("Loading language server preference.")},
            {QStringLiteral("Packages: Loading"), Tint::secondary, QStringLiteral("Loading packages.")},
            {QStringLiteral("Run: Loading"), Tint::secondary, QStringLiteral("Loading run configuration.")},
        };
    }
    const CorvelProjectSnapshot& s = *snapshot;
    const CorvelProjectAccessPresentation access(s.projectName, s.projectAccessStatus);
    const CorvelInterpreterPresentation interpreter(s);
    const CorvelLanguageServerPresentation languageServer(s);
    const CorvelPackageStatusPresentation packages(s);
    const CorvelRunConfigurationPresentation run(s, true);
    // Three outcomes: no dependency status leaves the text neutral, a status with an empty missing
    // list turns it green, and a single missing dependency is enough for orange.
    Tint packageTint = Tint::secondary;
    if (packages.dependencyStatus) {
        packageTint = packages.dependencyStatus->missingDependencies.isEmpty() ? Tint::green : Tint::orange;
    }
    // Filled by position, so the order must follow the members of Labels: project, health,
    // interpreter, languageServer, packages, run. The six have the same type, and two swapped
    // entries would compile and show under the wrong label.
    return {
        {access.statusStripText, accessTint(access.status), Status::statusSummary(s)},
        {QStringLiteral("Health: ") + s.health.summaryText(), CorvelProjectStatusTints::health(s.health.severity), s.health.detailText()},
        {interpreter.statusStripText, CorvelProjectStatusTints::interpreter(interpreter.readiness), interpreter.help},
        {languageServer.statusStripText, CorvelProjectStatusTints::languageServer(languageServer.readiness), languageServer.help},
        {packages.statusStripText, packageTint, packages.help},
        {run.statusText, Tint::secondary, run.help},
    };
}

CorvelProjectStatusInfoSection::CorvelProjectStatusInfoSection(QWidget* parent) : QWidget(parent)
{
    // Number of labels per variant, indexed by the value of Variant. The lists in setSnapshot()
    // must have the same lengths, since its loop runs over the labels made here and indexes those
    // lists unchecked.
    const int counts[3] = {5, 3, 1};
    const int spacings[3] = {12, 10, 10};
    // The three rows are built up front and lie on top of each other. The section itself has no
    // layout, so chooseVariant() places them and shows one.
    for (int v = 0; v < 3; ++v) {
        m_rows[v] = new QWidget(this);
        auto* layout = new QHBoxLayout(m_rows[v]);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(spacings[v]);
        for (int i = 0; i < counts[v]; ++i) {
            auto* label = new CorvelProjectStatusLabel(m_rows[v]);
            m_labels[v].append(label);
            layout->addWidget(label, 0, Qt::AlignVCenter);
        }
        // Takes the leftover width, which keeps the labels at the left at their natural size.
        layout->addStretch(1);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Comes last because it writes to the labels and rows created above.
    setSnapshot(std::nullopt);
}

void CorvelProjectStatusInfoSection::setSnapshot(const std::optional<CorvelProjectSnapshot>& snapshot)
{
    const Labels l = labels(snapshot);
    // The pointers refer to the local l and are used only within this call, where setData() copies
    // what it keeps. The run label appears in the compact row alone, and health appears in all
    // three.
    const QList<const Data*> rows[3] = {
        {&l.project, &l.health, &l.interpreter, &l.languageServer, &l.packages},
        {&l.health, &l.interpreter, &l.run},
        {&l.health},
    };
    // Hidden rows are updated as well, because chooseVariant() compares their natural widths and a
    // stale text would lead to the wrong choice.
    for (int v = 0; v < 3; ++v) {
        for (int i = 0; i < m_labels[v].size(); ++i) {
            m_labels[v][i]->setData(*rows[v][i]);
        }
    }
    chooseVariant();
}

// Depends on the numeric value of Variant being the row index: full 0, compact 1, minimal 2.
QList<const CorvelProjectStatusLabel*> CorvelProjectStatusInfoSection::shownLabels() const
{
    QList<const CorvelProjectStatusLabel*> shown;
    for (const auto* label : m_labels[int(m_variant)]) {
        shown.append(label);
    }
    return shown;
}

QSize CorvelProjectStatusInfoSection::sizeHint() const
{
    // Constant: the section takes the strip's free width and picks its
    // variant itself, so new texts never re-lay out the window around it.
    return QSize(0, m_rows[2]->sizeHint().height());
}

// A width of 0 lets the window shrink below even the health label, which then shortens itself.
QSize CorvelProjectStatusInfoSection::minimumSizeHint() const
{
    return QSize(0, m_rows[2]->minimumSizeHint().height());
}

void CorvelProjectStatusInfoSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    chooseVariant();
}

// Runs after new texts and after each resize, since either can change what fits. If the full row
// wants 700 pixels and the compact one 380, a width of 800 shows full, 500 shows compact and 300
// falls through to minimal. An exact fit counts as fitting.
void CorvelProjectStatusInfoSection::chooseVariant()
{
    // The first variant whose natural width fits; the health label alone
    // otherwise, cut in the middle.
    int chosen = 2;
    for (int v = 0; v < 2; ++v) {
        if (m_rows[v]->sizeHint().width() <= width()) {
            chosen = v;
            break;
        }
    }
    m_variant = Variant(chosen);
    // Hidden rows get the same rectangle, so a row that is shown later already has the section's
    // size.
    for (int v = 0; v < 3; ++v) {
        m_rows[v]->setGeometry(rect());
        m_rows[v]->setVisible(v == chosen);
    }
}

// ---- action section ----------------------------------------------------------------

CorvelProjectStatusActionSection::Content
CorvelProjectStatusActionSection::content(const CorvelProjectStatusState& state, const CorvelBundledToolchain::Folder* toolchain)
{
    // Computed from the arguments alone and without touching a widget, so the result can be
    // compared or checked apart from the buttons.
    Content content;
    const auto& flags = state.flags;
    const auto& snapshot = state.snapshot;
    content.showsProgress = flags.anyWorkRunning();
    // The button exists for as long as the run does. Once a stop was asked for it stays visible
    // but disabled, with a text that says so, until the flags report the end of the run.
    if (flags.isRunningRunConfiguration) {
        content.stopRunConfiguration = StopButton{flags.isStoppingRunConfiguration ? QStringLiteral("Stopping run configuration")
                                                                                   : QStringLiteral("Stop run configuration"),
                                                  !flags.isStoppingRunConfiguration};
    }
    // A project task's stop button also needs a snapshot that reports the helper as available.
    // Without one it is left out even while a task runs.
    if (flags.runningProjectTask && snapshot && snapshot->helperAvailable) {
        content.stopProjectTask = StopButton{
            flags.isStoppingProjectTask ? QStringLiteral("Stopping project task") : QStringLiteral("Stop running project task"),
            !flags.isStoppingProjectTask};
    }
    // The items are listed in every state, so the menu keeps its shape. While no snapshot is
    // there, the short circuit leaves them disabled and never dereferences it.
    for (const TaskFace& face : kTaskFaces) {
        const bool enabled = snapshot && Status::projectTaskEnabled(*snapshot, face.task, flags, toolchain);
        content.taskItems.append({face.task, QString::fromLatin1(face.title), QString::fromLatin1(face.symbol), enabled});
    }
    // The tooltip follows the Build item, which is first in kTaskFaces. If Build is disabled, its
    // reason is shown, even when another task could run.
    if (content.taskItems.first().enabled) {
        content.taskMenuHelp = QStringLiteral("Project Tasks");
    } else if (snapshot) {
        content.taskMenuHelp = Status::projectTaskHelp(*snapshot, CorvelProjectTask::compile, flags, toolchain);
    } else {
        content.taskMenuHelp = QStringLiteral("Loading project task status.");
    }
    // These items depend on the snapshot, so the list is empty while loading. The order of the
    // blocks is the order in the menu.
    if (snapshot) {
        using Kind = CorvelProjectEnvironmentAction::Kind;
        const auto face = [](Kind kind) { return CorvelProjectEnvironmentAction{kind}; };
        if (!snapshot->projectPath) {
            const auto a = face(Kind::openProject);
            content.moreItems.append({MoreKind::openProject, a.title(), a.symbolName(), true});
        }
        if (snapshot->virtualEnvironmentExists) {
            content.moreItems.append({MoreKind::revealVirtualEnvironment, QStringLiteral(".venv"),
                                      face(Kind::revealVirtualEnvironment).symbolName(), true});
        }
        // A running installation greys the item out instead of removing it, so the menu does not
        // shift while work goes on. Creating an environment is treated the same way below.
        if (snapshot->canInstallProjectDependencies) {
            const auto a = face(Kind::installDependencies);
            content.moreItems.append(
                {MoreKind::installDependencies, a.title(), a.symbolName(), !flags.isInstallingProjectDependencies});
        }
        if (const auto a = Status::helperSetupAction(*snapshot)) {
            content.moreItems.append({MoreKind::downloadHelper, a->title(), a->symbolName(), true});
        }
        if (snapshot->canCreateVirtualEnvironment) {
            const auto a = face(Kind::createVirtualEnvironment);
            content.moreItems.append(
                {MoreKind::createVirtualEnvironment, a.title(), a.symbolName(), !flags.isCreatingVirtualEnvironment});
        }
    }
    return content;
}

CorvelProjectStatusActionSection::CorvelProjectStatusActionSection(CorvelProjectStatusActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* progress = new QProgressBar(this);
    progress->setRange(0, 0);  // indeterminate
    progress->setTextVisible(false);
    progress->setFixedSize(16, 16);
    m_progress = progress;
    m_stopRun = iconButton(QStringLiteral("xmark.circle"), QString(), this);
    m_stopTask = iconButton(QStringLiteral("xmark.circle"), QString(), this);
    m_tasks = menuButton(QStringLiteral("hammer"), this);
    m_overview = iconButton(QStringLiteral("info.circle"), QStringLiteral("Project Overview"), this);
    m_refresh = iconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh Project Status"), this);
    m_settings = iconButton(QStringLiteral("gearshape"), QStringLiteral("Project Settings"), this);
    m_settings->setAutoRaise(false);  // the bordered one
    m_settings->setFixedSize(24, 20);
    m_more = menuButton(QStringLiteral("ellipsis"), this);
    m_more->setToolTip(QStringLiteral("More Project Actions"));
    for (QWidget* item : {static_cast<QWidget*>(m_progress), static_cast<QWidget*>(m_stopRun),
                          static_cast<QWidget*>(m_stopTask), static_cast<QWidget*>(m_tasks),
                          static_cast<QWidget*>(m_overview), static_cast<QWidget*>(m_refresh),
                          static_cast<QWidget*>(m_settings), static_cast<QWidget*>(m_more)}) {
        layout->addWidget(item, 0, Qt::AlignVCenter);
    }
    // Wraps a callback so that an unset one is ignored, since calling an empty std::function
    // throws. The wrapper holds its own copy, so these buttons keep the callbacks given at
    // construction.
    const auto call = [](const std::function<void()>& f) {
        return [f] {
            if (f) {
                f();
            }
        };
    };
    connect(m_stopRun, &QToolButton::clicked, this, call(m_actions.onStopRunConfiguration));
    connect(m_stopTask, &QToolButton::clicked, this, call(m_actions.onStopProjectTask));
    connect(m_overview, &QToolButton::clicked, this, call(m_actions.onOpenOverview));
    connect(m_refresh, &QToolButton::clicked, this, call(m_actions.onRefreshStatus));
    connect(m_settings, &QToolButton::clicked, this, call(m_actions.onOpenSettings));
    // Menus are built when they open, from the state shown then.
    connect(m_tasks->menu(), &QMenu::aboutToShow, this, [this] { fillTaskMenu(m_tasks->menu()); });
    connect(m_more->menu(), &QMenu::aboutToShow, this, [this] { fillMoreMenu(m_more->menu()); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Has to be last: it sets visibility, tooltips and menus on the widgets created above.
    setState({});
}

void CorvelProjectStatusActionSection::setState(const CorvelProjectStatusState& state)
{
    // Stored before anything is applied, because the fill functions called further down read
    // m_content and not the state.
    m_content = content(state);
    m_progress->setVisible(m_content.showsProgress);
    m_stopRun->setVisible(m_content.stopRunConfiguration.has_value());
    if (m_content.stopRunConfiguration) {
        m_stopRun->setToolTip(m_content.stopRunConfiguration->help);
        m_stopRun->setEnabled(m_content.stopRunConfiguration->enabled);
    }
    m_stopTask->setVisible(m_content.stopProjectTask.has_value());
    if (m_content.stopProjectTask) {
        m_stopTask->setToolTip(m_content.stopProjectTask->help);
        m_stopTask->setEnabled(m_content.stopProjectTask->enabled);
    }
    m_tasks->setToolTip(CorvelProjectStatusText::toolTip(m_content.taskMenuHelp));
    // A closed menu is filled when it opens, but an open one would go on offering items that no
    // longer apply, so it is rebuilt in place.
    if (m_tasks->menu()->isVisible()) {
        fillTaskMenu(m_tasks->menu());
    }
    if (m_more->menu()->isVisible()) {
        fillMoreMenu(m_more->menu());
    }
}

// clear() deletes the actions the menu owns, and their connections go with them, so repeated
// openings do not add up handlers.
void CorvelProjectStatusActionSection::fillTaskMenu(QMenu* menu)
{
    menu->clear();
    for (const TaskItem& item : m_content.taskItems) {
        QAction* action = menu->addAction(symbolIcon(item.symbol, menu), item.title);
        action->setEnabled(item.enabled);
        // Copied out because item refers into m_content, which the next setState() replaces while
        // the action may still be waiting for its click.
        const CorvelProjectTask task = item.task;
        connect(action, &QAction::triggered, this, [this, task] {
            if (m_actions.onRunProjectTask) {
                m_actions.onRunProjectTask(task);
            }
        });
    }
}

void CorvelProjectStatusActionSection::fillMoreMenu(QMenu* menu)
{
    menu->clear();
    for (const MoreItem& item : m_content.moreItems) {
        QAction* action = menu->addAction(symbolIcon(item.symbol, menu), item.title);
        action->setEnabled(item.enabled);
        // Chosen when the menu is built and captured by value, so a click needs neither the item
        // nor m_content. It stays empty if the controller left that callback unset, and the click
        // then does nothing.
        std::function<void()> f;
        switch (item.kind) {
        case MoreKind::openProject:
            f = m_actions.onOpenProject;
            break;
        case MoreKind::revealVirtualEnvironment:
            f = m_actions.onRevealVirtualEnvironment;
            break;
        case MoreKind::installDependencies:
            f = m_actions.onInstallProjectDependencies;
            break;
        case MoreKind::downloadHelper:
            f = m_actions.onOpenHelperDownload;
            break;
        case MoreKind::createVirtualEnvironment:
            f = m_actions.onCreateVirtualEnvironment;
            break;
        }
        connect(action, &QAction::triggered, this, [f] {
            if (f) {
                f();
            }
        });
    }
}

// ---- strip -------------------------------------------------------------------------

CorvelProjectStatusStripView::CorvelProjectStatusStripView(CorvelProjectStatusActions actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("projectStatusStrip"));
    setAutoFillBackground(true);
    // Auto-fill paints with the Window role, so that role is given the Base colour in this
    // widget's own palette. Either setting without the other would leave the background as it was.
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Base));  // the control background
    setPalette(p);
    setFixedHeight(33);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(10);
    m_info = new CorvelProjectStatusInfoSection(this);
    m_actions = new CorvelProjectStatusActionSection(std::move(actions), this);
    // The stretch of 1 hands the free width to the information section, which needs it to choose
    // its variant. The actions keep the width of their visible buttons.
    layout->addWidget(m_info, 1);
    layout->addSpacing(6);
    layout->addWidget(m_actions, 0);
}

void CorvelProjectStatusStripView::setState(const CorvelProjectStatusState& state)
{
    // The information section depends on the snapshot alone, so a known revision lets it skip its
    // work. Revision 4 followed by 4 with other flags updates only the actions, while 0 followed
    // by 0 redraws everything, because 0 never counts as the same.
    const bool sameSnapshot = state.snapshotRevision != 0 && state.snapshotRevision == m_snapshotRevision;
    m_snapshotRevision = state.snapshotRevision;
    if (!sameSnapshot) {
        m_info->setSnapshot(state.snapshot);
    }
    m_actions->setState(state);
}

#include "moc_CorvelProjectStatusStripView.cpp"
