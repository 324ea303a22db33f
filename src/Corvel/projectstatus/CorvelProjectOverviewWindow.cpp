/*
 * Turns a project status state into the rows, buttons and findings of a tool window and shows
 * them. The rows, content and buttons functions compute plain values from a snapshot or a whole
 * state, while the window owns the widgets and applies those values. State comes in through
 * setState, which redraws the snapshot sections when the snapshot revision has moved and goes
 * through the run, task and footer parts on each call. The faces, problems and footer buttons last
 * shown are kept and compared, so that widgets whose content did not change are left alone. Clicks
 * leave through the callbacks in m_actions, and an empty callback makes its click do nothing.
 */
#include "CorvelProjectOverviewWindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include "CorvelProjectOverviewSection.h"
#include "CorvelProjectSummaryOverviewView.h"
#include "CorvelProjectTaskOverviewView.h"
#include "CorvelShellArguments.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"

namespace {

using Color = CorvelProjectOverviewDetailRow::ValueColor;
using Row = CorvelProjectOverviewDetailRow::Data;
namespace Status = CorvelProjectSnapshotStatus;

const QString kLoading = QStringLiteral("Loading");
const QString kNotDetected = QStringLiteral("Not detected");



// No status at all is not a problem, so the value keeps the plain text colour. Once there is a
// status, only an explicit match is green; anything else it can say is orange.
Color requirementColor(const std::optional<CorvelPythonRequirementStatus>& status)
{
    if (!status) {
        return Color::primary;
    }
    return status->matchesRequirement == true ? Color::green : Color::orange;
}


// Orange marks the two states the user has to act on and green the finished one. Every other
// readiness, including one added to the enum later, drops through the default to the muted
// secondary colour.
Color virtualEnvironmentColor(CorvelProjectVirtualEnvironmentReadiness readiness)
{
    using R = CorvelProjectVirtualEnvironmentReadiness;
    switch (readiness) {
    case R::helperRequired:
    case R::missing:
        return Color::orange;
    case R::ready:
        return Color::green;
    default:
        break;
    }
    return Color::secondary;
}

QIcon buttonIcon(const QString& symbol, const QWidget* widget)
{
    // Both the normal and the disabled text colour come from the widget's own palette, so the
    // widget should already have its parent when this is called.
    const QPalette& p = widget->palette();
    return CorvelSymbols::icon(symbol, 12, p.color(QPalette::ButtonText), p.color(QPalette::Disabled, QPalette::ButtonText));
}

// Puts a whole face on a button: text, icon, enabled state and tool tip. It does not compare the
// face as a whole; the callers decide whether a call is needed.
void applyButton(QPushButton* button, const CorvelOverviewButton& face)
{
    button->setText(face.title);
    // The name of the symbol drawn last is kept on the button as a dynamic property, so the icon
    // is rendered again only when the name differs. A new button has no such property and reads as
    // an empty string, which already agrees with a face without a symbol: its icon stays empty.
    if (button->property("symbol").toString() != face.symbol) {
        button->setProperty("symbol", face.symbol);
        button->setIcon(face.symbol.isEmpty() ? QIcon() : buttonIcon(face.symbol, button));
    }
    button->setEnabled(face.enabled);
    button->setToolTip(CorvelProjectStatusText::toolTip(face.help));
}

// A flag change leaves most faces as they were: those are not set again.
void applyButtonIfChanged(QPushButton* button, std::optional<CorvelOverviewButton>& shown, const CorvelOverviewButton& face)
{
    // An empty optional is unequal to any face, so the first call always applies. After that,
    // shown has to stay in step with the button: setting the button's text or enabled state
    // elsewhere would make a later equal face be skipped here.
    if (shown != face) {
        applyButton(button, face);
        shown = face;
    }
}

}  // namespace

// ---- health and interpreter --------------------------------------------------------

CorvelOverviewRows CorvelProjectHealthOverviewView::rows(const std::optional<CorvelProjectSnapshot>& snapshot)
{
    // No snapshot means the status is still being read, so a single placeholder row stands in for
    // the whole section.
    if (!snapshot) {
        return {{QStringLiteral("Status"), kLoading, Color::primary, std::nullopt}};
    }
    const CorvelProjectHealth& health = snapshot->health;
    CorvelOverviewRows rows{{QStringLiteral("Status"), health.summaryText(), CorvelProjectStatusTints::health(health.severity), std::nullopt}};
    // A healthy project gets two rows, the summary and this green confirmation. With issues the
    // confirmation is left out and each issue adds a row in the order of the list, so two issues
    // make three rows in all.
    if (health.issues.isEmpty()) {
        rows.append({QStringLiteral("Checks"), QStringLiteral("No project setup issues detected."), Color::green, std::nullopt});
    }
    for (const CorvelProjectHealthIssue& issue : health.issues) {
        rows.append({corvelProjectHealthSeverityTitle(issue.severity), issue.message, CorvelProjectStatusTints::health(issue.severity), std::nullopt});
    }
    return rows;
}

// Builds the section from four presentations of the same snapshot plus the optional structure.
// Rows with something to explain carry a help text as their fourth value; nullopt there means the
// row has none.
CorvelOverviewRows CorvelProjectInterpreterOverviewView::rows(const std::optional<CorvelProjectSnapshot>& snapshot)
{
    CorvelOverviewRows rows;
    if (!snapshot) {
        // These placeholders have the titles and order of the fixed rows below, so the section
        // keeps its shape when the first snapshot arrives. A fixed row that is added, renamed or
        // moved below needs the same change here. The conditional rows (version check, issue,
        // .venv path, single variables) have no placeholder.
        rows = {
            {QStringLiteral("Mode"), kLoading, Color::primary, std::nullopt},
            {QStringLiteral("Interpreter status"), kLoading, Color::secondary, std::nullopt},
            {QStringLiteral("Python"), kLoading, Color::primary, std::nullopt},
            {QStringLiteral("Language server"), kLoading, Color::secondary, std::nullopt},
            {QStringLiteral("Analysis Python"), kLoading, Color::primary, std::nullopt},
            {QStringLiteral("Requires Python"), QStringLiteral("Not declared"), Color::primary, std::nullopt},
            {QStringLiteral("Version hint"), kNotDetected, Color::primary, std::nullopt},
            {QStringLiteral("Executable"), kLoading, Color::primary, std::nullopt},
            {QStringLiteral(".venv"), kLoading, Color::secondary, std::nullopt},
            {QStringLiteral("Local envs"), kNotDetected, Color::primary, std::nullopt},
            {QStringLiteral("Run environment"), kLoading, Color::primary, std::nullopt},
        };
        return rows;
    }
    const CorvelProjectSnapshot& s = *snapshot;
    const CorvelInterpreterPresentation interpreter(s);
    const CorvelPythonVersionPresentation python(s);
    const CorvelLanguageServerPresentation languageServer(s);
    const CorvelVirtualEnvironmentPresentation venv(s);
    // A reference into the snapshot, which the caller keeps alive for the whole call. It is an
    // optional: each use below has to cope with a project whose structure is not known.
    const auto& structure = s.structure;
    rows.append({QStringLiteral("Mode"), CorvelProjectSnapshot::interpreterModeLabel(s.interpreterMode), Color::primary, std::nullopt});
    rows.append({QStringLiteral("Interpreter status"), interpreter.overviewText, CorvelProjectStatusTints::interpreter(interpreter.readiness), interpreter.help});
    rows.append({QStringLiteral("Python"), python.overviewText, requirementColor(python.requirementStatus), python.help});
    rows.append({QStringLiteral("Language server"), languageServer.overviewText, CorvelProjectStatusTints::languageServer(languageServer.readiness),
                 languageServer.help});
    rows.append({QStringLiteral("Analysis Python"), languageServer.analysisInterpreter, Color::primary, languageServer.help});
    rows.append({QStringLiteral("Requires Python"),
                 structure ? structure->requiredPythonVersion.value_or(QStringLiteral("Not declared")) : QStringLiteral("Not declared"),
                 Color::primary, std::nullopt});
    // Three outcomes: no structure leaves the help empty, since nothing can be said yet; a hint
    // with its source reads like "3.11 from .python-version."; otherwise the text lists the places
    // where a hint could have been.
    std::optional<QString> hintHelp;
    if (structure) {
        hintHelp = structure->pythonVersionHint && structure->pythonVersionHintSource
                       ? *structure->pythonVersionHint + QStringLiteral(" from ") + *structure->pythonVersionHintSource +
                             QLatin1Char('.')
                       : QStringLiteral("No .python-version, .tool-versions, mise.toml, runtime.txt, or Conda environment "
                                        "Python version hint detected.");
    }
    rows.append({QStringLiteral("Version hint"), structure ? structure->pythonVersionHint.value_or(kNotDetected) : kNotDetected,
                 Color::primary, hintHelp});
    // Shown only when there is a check to report. It takes its colour from the same requirement
    // status as the Python row above, so the two rows cannot disagree.
    if (python.versionCheckText) {
        rows.append({QStringLiteral("Version check"), *python.versionCheckText, requirementColor(python.requirementStatus),
                     python.versionCheckHelp});
    }
    rows.append({QStringLiteral("Executable"), s.interpreterPath, Color::primary, std::nullopt});
    if (s.interpreterWarning) {
        rows.append({QStringLiteral("Issue"), *s.interpreterWarning, Color::red, std::nullopt});
    }
    rows.append({QStringLiteral(".venv"), venv.overviewText, virtualEnvironmentColor(venv.readiness), venv.help});
    // As with the version hint, an unknown structure gives no help, while a known structure
    // without environments says so. Otherwise the help lists one path per line.
    std::optional<QString> envsHelp;
    if (structure) {
        envsHelp = structure->localVirtualEnvironmentPaths.isEmpty()
                       ? QStringLiteral("No local virtual environment directories detected at the project root.")
                       : structure->localVirtualEnvironmentPaths.join(QLatin1Char('\n'));
    }
    rows.append({QStringLiteral("Local envs"), structure ? structure->localVirtualEnvironmentSummary() : kNotDetected,
                 Color::primary, envsHelp});
    if (s.virtualEnvironmentPath) {
        rows.append({QStringLiteral(".venv path"), *s.virtualEnvironmentPath, Color::primary, std::nullopt});
    }
    // The row holds a summary and its help the full text of all variables, so values too long for
    // the row can still be read there.
    rows.append({QStringLiteral("Run environment"), s.runEnvironmentSummary(), Color::primary,
                 s.runEnvironmentVariables.isEmpty() ? QStringLiteral("No run environment variables are configured.")
                                                     : formatEnvironmentText(s.runEnvironmentVariables)});
    // One row per variable, titled with its key. They come last so that their varying number does
    // not shift the fixed rows above.
    for (const CorvelRunEnvironmentEntry& entry : s.runEnvironmentEntries()) {
        rows.append({entry.key, entry.value, Color::primary, std::nullopt});
    }
    return rows;
}

// ---- run ---------------------------------------------------------------------------

CorvelProjectRunOverviewView::Content CorvelProjectRunOverviewView::content(const CorvelProjectStatusState& state)
{
    // Takes the whole state and not just the snapshot, because the run and stop buttons depend on
    // the flags as well. That is why setState calls it even when the snapshot stayed the same.
    Content content;
    const auto& flags = state.flags;
    const auto& snapshot = state.snapshot;
    const std::optional<CorvelRunConfigurationPresentation> p =
        snapshot ? std::optional<CorvelRunConfigurationPresentation>(CorvelRunConfigurationPresentation(*snapshot, true))
                 : std::nullopt;
    // Reads one text through a pointer to member, or gives the loading text when there is no
    // snapshot, so the rows below need no separate loading branch.
    const auto value = [&](QString CorvelRunConfigurationPresentation::*field) { return p ? (*p).*field : kLoading; };
    // Paired with the fields array by index: titles[0] "Name" goes with the name member, titles[6]
    // "Environment" with environment. An entry added to or moved in one array needs the same
    // change in the other, and the loop's bound of 7 has to match both lengths.
    const QString titles[] = {QStringLiteral("Name"), QStringLiteral("Source"), QStringLiteral("Script"),
                              QStringLiteral("Working directory"), QStringLiteral("Terminal directory"),
                              QStringLiteral("Arguments"), QStringLiteral("Environment")};
    QString CorvelRunConfigurationPresentation::*fields[] = {
        &CorvelRunConfigurationPresentation::name, &CorvelRunConfigurationPresentation::source,
        &CorvelRunConfigurationPresentation::script, &CorvelRunConfigurationPresentation::workingDirectory,
        &CorvelRunConfigurationPresentation::terminalDirectory, &CorvelRunConfigurationPresentation::arguments,
        &CorvelRunConfigurationPresentation::environment};
    for (int i = 0; i < 7; ++i) {
        content.rows.append({titles[i], value(fields[i]), Color::primary, std::nullopt});
    }
    // The conditional mixes an optional with nullopt, so it yields a temporary copy and not a
    // reference into the snapshot. Binding it to a const reference keeps that copy alive until the
    // end of the function.
    const auto& structure = snapshot ? snapshot->structure : std::nullopt;
    if (structure) {
        content.rows.append({QStringLiteral("Env files"), structure->environmentFileSummary(), Color::primary,
                             structure->environmentFilePaths.isEmpty()
                                 ? QStringLiteral("No dotenv or Conda environment files detected at the project root.")
                                 : structure->environmentFilePaths.join(QLatin1Char('\n'))});
        content.rows.append({QStringLiteral("Project scripts"), structure->manifestScriptSummary(), Color::primary,
                             structure->manifestScriptNames.isEmpty()
                                 ? QStringLiteral("No [project.scripts], [project.gui-scripts], [tool.poetry.scripts], "
                                                  "setup.cfg entry points, or setup.py entry points detected.")
                                 : structure->manifestScriptNames.join(QLatin1Char('\n'))});
    } else {
        // Reached both without a snapshot and with a snapshot whose structure is unknown. Both
        // rows are still added, so the section has nine rows in either case.
        content.rows.append({QStringLiteral("Env files"), kNotDetected, Color::primary, std::nullopt});
        content.rows.append({QStringLiteral("Project scripts"), kNotDetected, Color::primary, std::nullopt});
    }
    content.run.title = flags.isRunningRunConfiguration ? QStringLiteral("Running") : QStringLiteral("Run");
    content.run.symbol = QStringLiteral("play.fill");
    // The missing snapshot has to be ruled out first, because the next branch dereferences it. A
    // block reason serves both as the cause for disabling the button and as the tool tip that
    // explains it.
    if (!snapshot) {
        content.run.enabled = false;
        content.run.help = QStringLiteral("Loading run configuration.");
    } else if (const auto reason = Status::runConfigurationBlockReason(*snapshot, flags)) {
        content.run.enabled = false;
        content.run.help = *reason;
    } else {
        // The enabled flag is not touched here, so the button keeps the default of
        // CorvelOverviewButton. The help is taken from a presentation built with false as its
        // second argument, whereas the rows above use one built with true, so p cannot simply be
        // reused.
        content.run.help = CorvelRunConfigurationPresentation(*snapshot, false).help;
    }
    // The stop face exists only during a run; setState hides the button when the optional is
    // empty. Once stopping has begun, the face reads "Stopping" and is disabled, so a second stop
    // cannot be clicked.
    if (flags.isRunningRunConfiguration) {
        const bool stopping = flags.isStoppingRunConfiguration;
        content.stop = CorvelOverviewButton{stopping ? QStringLiteral("Stopping") : QStringLiteral("Stop"),
                                            QStringLiteral("xmark.circle"), !stopping,
                                            stopping ? QStringLiteral("Stopping run configuration")
                                                     : QStringLiteral("Stop run configuration")};
    }
    return content;
}

// ---- problems ----------------------------------------------------------------------

std::pair<QString, Color> CorvelProjectProblemsOverviewView::severityFace(const QString& severity)
{
    // The comparison ignores case, so "Error" and "ERROR" get the same face. Any other severity,
    // an empty one included, falls through to the neutral info symbol.
    const QString lower = severity.toLower();
    if (lower == QStringLiteral("error")) {
        return {QStringLiteral("exclamationmark.octagon.fill"), Color::red};
    }
    if (lower == QStringLiteral("warning")) {
        return {QStringLiteral("exclamationmark.triangle.fill"), Color::orange};
    }
    return {QStringLiteral("info.circle"), Color::secondary};
}

// Yields either one "Diagnostics" row that explains why there are no findings, or the findings
// themselves, with a "More" row when some had to be cut off.
CorvelProjectProblemsOverviewView::Content
CorvelProjectProblemsOverviewView::content(const std::optional<CorvelProjectSnapshot>& snapshot)
{
    Content content;
    const QString title = QStringLiteral("Diagnostics");
    // Only the most recent task result is looked at. If Analyze found problems and Test is run
    // afterwards, the last result belongs to Test and the section goes back to this invitation.
    if (!snapshot || !snapshot->lastTaskResult || snapshot->lastTaskResult->task != CorvelProjectTask::analyze) {
        content.summaryRows.append({title, QStringLiteral("Run Analyze to populate project problems."), Color::primary, std::nullopt});
        return content;
    }
    const CorvelProjectTaskRecord& record = *snapshot->lastTaskResult;
    // A record without diagnostics is treated like one with an empty list; the branch below then
    // tells them apart only by whether the task succeeded.
    const QList<CorvelProjectDiagnostic> all = record.diagnostics.value_or(QList<CorvelProjectDiagnostic>{});
    if (all.isEmpty()) {
        // An empty list is good news only if the task succeeded. A failed run without findings is
        // shown in orange, since it says nothing about the state of the code.
        content.summaryRows.append(record.ok ? Row{title, QStringLiteral("No problems found"), Color::green, std::nullopt}
                                             : Row{title, QStringLiteral("No structured diagnostics"), Color::orange, std::nullopt});
        return content;
    }
    // A list shorter than the limit is taken whole. With kMaximumRows + 3 diagnostics, the first
    // kMaximumRows become rows and the remainder is reported as "3 additional diagnostics".
    content.findings = all.mid(0, kMaximumRows);
    if (all.size() > kMaximumRows) {
        content.summaryRows.append({QStringLiteral("More"),
                                    QString::number(all.size() - kMaximumRows) + QStringLiteral(" additional diagnostics"),
                                    Color::secondary, std::nullopt});
    }
    return content;
}

// Lays out one finding as symbol, location and message, and keeps its own copy of the diagnostic,
// which is what a later click hands out.
CorvelProjectProblemRow::CorvelProjectProblemRow(const CorvelProjectDiagnostic& diagnostic, QWidget* parent)
    : QWidget(parent), m_diagnostic(diagnostic)
{
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setFixedWidth(16);
    // Has to be set before drawIcon, which paints into m_icon.
    m_icon = icon;
    drawIcon();
    auto* location = new CorvelMiddleElidedLabel(diagnostic.locationText(), this);
    // Locations and messages come from the analysed project, so they are shown as plain text;
    // otherwise a message containing something like <b> would be taken for rich text.
    location->setTextFormat(Qt::PlainText);
    location->setFixedWidth(150);
    CorvelProjectOverviewDetailRow::followTint(location, Color::secondary);
    auto* message = new QLabel(this);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setText(diagnostic.displayMessage());
    // Room for two lines of text plus two pixels: at a line spacing of 16 the limit is 34. A
    // longer message is cut off in the row, and the tool tip holds it as well.
    message->setMaximumHeight(message->fontMetrics().lineSpacing() * 2 + 2);
    for (QWidget* w : {static_cast<QWidget*>(icon), static_cast<QWidget*>(location), static_cast<QWidget*>(message)}) {
        // The row takes every click, gaps and labels included.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(location, 0, Qt::AlignTop);
    layout->addWidget(message, 1);
    setToolTip(CorvelProjectStatusText::toolTip(QStringLiteral("Open ") + diagnostic.locationText() + QLatin1Char('\n') +
                                                diagnostic.displayMessage()));
}

void CorvelProjectProblemRow::drawIcon()
{
    // The tint is resolved against the current palette and baked into the pixmap, as is the device
    // pixel ratio, so a new palette does not recolour an existing symbol until this runs again.
    const auto [symbol, tint] = CorvelProjectProblemsOverviewView::severityFace(m_diagnostic.severity);
    m_icon->setPixmap(CorvelSymbols::pixmap(symbol, 12, CorvelProjectOverviewDetailRow::color(tint, palette()),
                                            QFont::Normal, devicePixelRatioF()));
}

void CorvelProjectProblemRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A theme change gives the row a new palette: the symbol follows it.
    if (event->type() == QEvent::PaletteChange && m_icon) {
        drawIcon();
    }
}

void CorvelProjectProblemRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Like a button, the row acts on release and only if the pointer is still inside, so a press
    // can be called off by dragging away before letting go. Other mouse buttons do nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT activated(m_diagnostic);
    }
}

// ---- footer ------------------------------------------------------------------------

QString CorvelProjectOverviewFooterView::help(const CorvelProjectEnvironmentAction& action)
{
    using K = CorvelProjectEnvironmentAction::Kind;
    // Neither switch has a default, which lets a compiler warn when an enumerator is added without
    // a text. A value that no case names ends at the empty string below.
    switch (action.kind) {
    case K::openProject:
        return QStringLiteral("Open a project folder");
    case K::downloadHelper:
        return QStringLiteral("Download Corvel Helper for project .venv and full pip support");
    case K::createVirtualEnvironment:
        return QStringLiteral("Create the project virtual environment");
    case K::revealVirtualEnvironment:
        return QStringLiteral("Show the project virtual environment in the file manager");
    case K::installDependencies:
        // The help names the place the packages will go to, so the action has to carry the
        // snapshot's interpreter mode; for the other kinds the mode plays no part.
        switch (action.interpreterMode) {
        case CorvelInterpreterMode::embedded:
            return QStringLiteral("Install project dependencies into the active project environment");
        case CorvelInterpreterMode::helperVirtualEnvironment:
            return QStringLiteral("Install project dependencies into the project .venv");
        case CorvelInterpreterMode::custom:
            return QStringLiteral("Install project dependencies into the selected custom interpreter");
        }
    }
    return QString();
}

// Builds the footer in display order. Which buttons are present depends on the snapshot, while the
// running flags change only title and enabled state, so starting or finishing work leaves the list
// of kinds as it is.
QList<CorvelProjectOverviewFooterView::Button> CorvelProjectOverviewFooterView::buttons(const CorvelProjectStatusState& state)
{
    using K = CorvelProjectEnvironmentAction::Kind;
    const auto face = [](const CorvelProjectEnvironmentAction& a) {
        return CorvelOverviewButton{a.title(), a.symbolName(), true, help(a)};
    };
    QList<Button> list;
    // These two have to stay the first entries whatever the state: rebuildFooter puts the stretch
    // after the second button, counting positions and not looking at kinds.
    list.append({Kind::openProject, face({K::openProject})});
    list.append({Kind::refresh, {QObject::tr("Refresh"), QStringLiteral("arrow.clockwise"), true, QString()}});
    if (const auto& s = state.snapshot) {
        if (const auto a = Status::helperSetupAction(*s)) {
            list.append({Kind::downloadHelper, face(*a)});
        }
        if (s->virtualEnvironmentExists) {
            list.append({Kind::revealVirtualEnvironment, face({K::revealVirtualEnvironment})});
        }
        if (s->canCreateVirtualEnvironment) {
            auto f = face({K::createVirtualEnvironment});
            // Only the title and the enabled flag are replaced; symbol and help remain those of
            // the idle button. Since the kind is the same, the existing button is updated in
            // place.
            if (state.flags.isCreatingVirtualEnvironment) {
                f.title = QStringLiteral("Creating...");
                f.enabled = false;
            }
            list.append({Kind::createVirtualEnvironment, f});
        }
        if (s->canInstallProjectDependencies) {
            // The display name falls back to "project" when the snapshot has none. The interpreter
            // mode is passed along because help picks its text by it.
            auto f = face({K::installDependencies, s->dependencyInstallDisplayName.value_or(QStringLiteral("project")),
                           s->interpreterMode});
            if (state.flags.isInstallingProjectDependencies) {
                f.title = QStringLiteral("Installing...");
                f.enabled = false;
            }
            list.append({Kind::installDependencies, f});
        }
    }
    list.append({Kind::settings, {QObject::tr("Settings"), QStringLiteral("gearshape"), true, QString()}});
    return list;
}

// ---- window ------------------------------------------------------------------------

CorvelProjectOverviewWindow::CorvelProjectOverviewWindow(CorvelProjectStatusActions actions, QWidget* projectWindow)
    : QWidget(projectWindow, Qt::Tool), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("projectOverviewWindow"));
    setWindowTitle(tr("Project Overview"));
    // Closing destroys the window, with Escape as well as with the title bar, so a pointer to it
    // held elsewhere must not be used after that unless it tracks the deletion.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(560, 420);
    resize(620, 520);
    // The project window's theme, not the application's plain grey.
    const auto restyle = [this] {
        const CorvelPalette theme = CorvelThemeManager::shared().palette();
        // Starts from the palette in use and replaces just these roles, so the text colours and
        // all other roles stay as they were.
        QPalette colours = palette();
        colours.setColor(QPalette::Window, theme.canvas);
        colours.setColor(QPalette::Base, theme.panel);
        colours.setColor(QPalette::AlternateBase, theme.panel);
        colours.setColor(QPalette::Button, theme.panel.lighter(130));
        colours.setColor(QPalette::Highlight, theme.blue);
        setPalette(colours);
    };
    restyle();
    // Passing this as the context ends the connection together with the window, so the lambda
    // cannot run on a destroyed one.
    connect(&CorvelThemeManager::shared(), &CorvelThemeManager::selectedThemeChanged, this, restyle);
    // Escape closes it, wherever its focus is.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 18, 20, 12);
    headerLayout->setSpacing(10);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    auto* title = new QLabel(tr("Project Overview"), header);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    m_projectName = new QLabel(header);
    m_projectName->setTextFormat(Qt::PlainText);
    // The Ignored policy keeps a long project name from widening the window; the label takes
    // whatever width the header has left.
    m_projectName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(title);
    titles->addWidget(m_projectName);
    headerLayout->addLayout(titles, 1);
    m_busy = new QProgressBar(header);
    // Equal minimum and maximum put the bar into Qt's busy mode, which shows activity without a
    // percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(16, 16);
    // Its place is kept while it is hidden: a running flag shows or hides
    // it and the titles beside it stay as they are, not laid out and
    // painted again.
    QSizePolicy busyPolicy = m_busy->sizePolicy();
    busyPolicy.setRetainSizeWhenHidden(true);
    m_busy->setSizePolicy(busyPolicy);
    headerLayout->addWidget(m_busy, 0, Qt::AlignTop);
    column->addWidget(header);

    auto divider = [this] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    };
    column->addWidget(divider());

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(m_scroll);
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(20, 20, 20, 20);
    sections->setSpacing(18);
    m_summary = new CorvelProjectSummaryOverviewView(content);
    m_health = new CorvelProjectOverviewSection(QStringLiteral("Project Health"), content);
    m_interpreter = new CorvelProjectOverviewSection(QStringLiteral("Interpreter"), content);
    m_runRows = new CorvelProjectOverviewSection(QStringLiteral("Run Configuration"), content);
    auto* runButtons = new QWidget(content);
    auto* runLayout = new QHBoxLayout(runButtons);
    runLayout->setContentsMargins(0, 0, 0, 0);
    runLayout->setSpacing(8);
    m_run = new QPushButton(runButtons);
    m_stop = new QPushButton(runButtons);
    runLayout->addWidget(m_run);
    runLayout->addWidget(m_stop);
    runLayout->addStretch(1);
    m_tasks = new CorvelProjectTaskOverviewView(content);
    m_problems = new CorvelProjectOverviewSection(QStringLiteral("Problems"), content);
    // The findings are placed in a layout of their own right after the Problems section, so
    // rebuildProblems can empty it without touching the section's rows.
    m_problemsLayout = new QVBoxLayout();
    m_problemsLayout->setContentsMargins(0, 0, 0, 0);
    m_problemsLayout->setSpacing(CorvelProjectOverviewSection::contentSpacing);
    sections->addWidget(m_summary);
    sections->addWidget(m_health);
    sections->addWidget(m_interpreter);
    sections->addWidget(m_runRows);
    sections->addWidget(runButtons);
    sections->addWidget(m_tasks);
    sections->addWidget(m_problems);
    sections->addLayout(m_problemsLayout);
    // Takes up the spare height when the window is taller than the content, so the sections stay
    // together at the top.
    sections->addStretch(1);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);
    column->addWidget(divider());

    auto* footer = new QWidget(this);
    m_footer = new QHBoxLayout(footer);
    m_footer->setContentsMargins(12, 12, 12, 12);
    m_footer->setSpacing(8);
    column->addWidget(footer);

    // Wraps a callback so that an empty one is skipped, since calling an empty std::function
    // throws. The inner lambda captures by value because it outlives the argument; as a result, a
    // later change to m_actions would not reach the buttons connected this way.
    const auto call = [](const std::function<void()>& f) {
        return [f] {
            if (f) {
                f();
            }
        };
    };
    connect(m_run, &QPushButton::clicked, this, call(m_actions.onRunConfiguration));
    connect(m_stop, &QPushButton::clicked, this, call(m_actions.onStopRunConfiguration));
    connect(m_tasks, &CorvelProjectTaskOverviewView::runProjectTaskRequested, this, [this](CorvelProjectTask task) {
        if (m_actions.onRunProjectTask) {
            m_actions.onRunProjectTask(task);
        }
    });
    connect(m_tasks, &CorvelProjectTaskOverviewView::stopProjectTaskRequested, this, call(m_actions.onStopProjectTask));
    // Shows the loading texts until the owner delivers a real state. It has to come last, because
    // setState uses the widgets, layouts and section pointers made above.
    setState({});
}

QString CorvelProjectOverviewWindow::headerProjectName() const
{
    return m_state.snapshot ? m_state.snapshot->projectName : QStringLiteral("Loading");
}

bool CorvelProjectOverviewWindow::headerBusy() const
{
    return m_state.flags.anyWorkRunning();
}

QList<QPushButton*> CorvelProjectOverviewWindow::footerButtons() const
{
    // The pointers are good only until the set of footer kinds changes: rebuildFooter then deletes
    // these buttons and makes new ones.
    return m_footerWidgets;
}

void CorvelProjectOverviewWindow::setState(const CorvelProjectStatusState& state)
{
    // The sections drawn from the snapshot alone stay when only the flags moved.
    const bool sameSnapshot = state.snapshotRevision != 0 && state.snapshotRevision == m_state.snapshotRevision;
    // Stored after the revision comparison, which needs the old state, and before anything is
    // drawn, because headerBusy and headerProjectName read m_state. Revision 0 never counts as
    // unchanged, so a state carrying it redraws every section.
    m_state = state;
    m_busy->setVisible(headerBusy());
    if (!sameSnapshot) {
        const QString name = headerProjectName();
        // The constructor's call comes before the header has been laid out, so its width is not
        // usable yet; 200 pixels serve as the least width to elide to. The tool tip gets the uncut
        // name.
        m_projectName->setText(
            m_projectName->fontMetrics().elidedText(name, Qt::ElideMiddle, qMax(m_projectName->width(), 200)));
        m_projectName->setToolTip(CorvelProjectStatusText::toolTip(name));
        m_summary->setSnapshot(state.snapshot);
        m_health->setRows(CorvelProjectHealthOverviewView::rows(state.snapshot));
        m_interpreter->setRows(CorvelProjectInterpreterOverviewView::rows(state.snapshot));
        rebuildProblems(CorvelProjectProblemsOverviewView::content(state.snapshot));
    }
    const auto run = CorvelProjectRunOverviewView::content(state);
    m_runRows->setRows(run.rows);
    applyButtonIfChanged(m_run, m_runFace, run.run);
    m_stop->setVisible(run.stop.has_value());
    // m_stopFace keeps its last value while the button is hidden. If a run ended as "Stopping",
    // the next one starts as "Stop", differs from it, and is applied again.
    if (run.stop) {
        applyButtonIfChanged(m_stop, m_stopFace, *run.stop);
    }
    // The task view is given the single flags it needs and not the whole state, so a new flag that
    // matters to it has to be copied here too.
    CorvelProjectTaskOverviewView::State tasks;
    tasks.snapshot = state.snapshot;
    tasks.runningProjectTask = state.flags.runningProjectTask;
    tasks.isRunningRunConfiguration = state.flags.isRunningRunConfiguration;
    tasks.isCreatingVirtualEnvironment = state.flags.isCreatingVirtualEnvironment;
    tasks.isInstallingProjectDependencies = state.flags.isInstallingProjectDependencies;
    tasks.isStoppingProjectTask = state.flags.isStoppingProjectTask;
    m_tasks->setState(tasks);
    rebuildFooter(CorvelProjectOverviewFooterView::buttons(state));
}

void CorvelProjectOverviewWindow::rebuildProblems(const CorvelProjectProblemsOverviewView::Content& content)
{
    // Equal content leaves the rows standing even though a new snapshot has arrived, so they are
    // not destroyed and made again on each refresh. The flag makes sure the first call builds,
    // whatever m_problemsContent holds at that point.
    if (m_problemsBuilt && content == m_problemsContent) {
        return;
    }
    m_problemsBuilt = true;
    m_problemsContent = content;
    // A layout item does not own its widget, so both are deleted. takeAt returns null once the
    // layout is empty, which ends the loop.
    while (QLayoutItem* item = m_problemsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The cast is valid because the constructor stores a CorvelProjectOverviewSection in
    // m_problems.
    auto* section = static_cast<CorvelProjectOverviewSection*>(m_problems);
    CorvelOverviewRows before;
    CorvelOverviewRows after;
    // Sorts the rows by title: "More" belongs below the findings, any other row above them in the
    // section. The title has to match the one set in CorvelProjectProblemsOverviewView::content,
    // or the remainder count would appear above the list.
    for (const Row& row : content.summaryRows) {
        (row.title == QStringLiteral("More") ? after : before).append(row);
    }
    section->setRows(before);
    for (const CorvelProjectDiagnostic& finding : content.findings) {
        // The row is made a child of the scrolled content, the same parent the section has. The
        // layout only arranges it.
        auto* row = new CorvelProjectProblemRow(finding, m_problems->parentWidget());
        connect(row, &CorvelProjectProblemRow::activated, this, [this](const CorvelProjectDiagnostic& diagnostic) {
            if (m_actions.onOpenDiagnostic) {
                m_actions.onOpenDiagnostic(diagnostic);
            }
        });
        m_problemsLayout->addWidget(row);
    }
    for (const Row& row : after) {
        m_problemsLayout->addWidget(new CorvelProjectOverviewDetailRow(row, m_problems->parentWidget()));
    }
}

// Works in two stages: the widgets are made anew only if the sequence of kinds changed, and
// otherwise only the faces that differ are applied. This keeps buttons, and any focus on them, in
// place while a flag changes a title such as "Creating...".
void CorvelProjectOverviewWindow::rebuildFooter(const QList<CorvelProjectOverviewFooterView::Button>& buttons)
{
    using Kind = CorvelProjectOverviewFooterView::Kind;
    const auto kinds = [](const QList<CorvelProjectOverviewFooterView::Button>& list) {
        QList<Kind> k;
        for (const auto& b : list) {
            k.append(b.kind);
        }
        return k;
    };
    // Compares kinds in order, leaving titles and enabled states out. With an equal sequence both
    // lists have the same length, which the indexing in the last loop relies on.
    const bool rebuilt = kinds(buttons) != kinds(m_footerButtons) || m_footerWidgets.isEmpty();
    if (rebuilt) {
        // The stretch is an item in the layout too. It has no widget, and deleting the null
        // pointer it returns has no effect.
        while (QLayoutItem* item = m_footer->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_footerWidgets.clear();
        for (const auto& b : buttons) {
            // Open Project and Refresh lead; the rest keep to the trailing edge.
            if (m_footerWidgets.size() == 2) {
                m_footer->addStretch(1);
            }
            auto* button = new QPushButton(m_footer->parentWidget());
            // The callback is chosen once, when the button is made, and bound to it by its kind.
            // This is why a changed kind needs new buttons, while a changed face does not.
            std::function<void()> f;
            switch (b.kind) {
            case Kind::openProject: f = m_actions.onOpenProject; break;
            case Kind::refresh: f = m_actions.onRefreshStatus; break;
            case Kind::downloadHelper: f = m_actions.onOpenHelperDownload; break;
            case Kind::revealVirtualEnvironment: f = m_actions.onRevealVirtualEnvironment; break;
            case Kind::createVirtualEnvironment: f = m_actions.onCreateVirtualEnvironment; break;
            case Kind::installDependencies: f = m_actions.onInstallProjectDependencies; break;
            case Kind::settings: f = m_actions.onOpenSettings; break;
            }
            connect(button, &QPushButton::clicked, this, [f] {
                if (f) {
                    f();
                }
            });
            m_footer->addWidget(button);
            m_footerWidgets.append(button);
        }
    }
    for (int i = 0; i < buttons.size(); ++i) {
        // The order of the test matters: after a rebuild the old list may be shorter than the new
        // one, and the short circuit keeps it from being indexed. New buttons have no face yet, so
        // each of them gets one.
        if (rebuilt || buttons[i].face != m_footerButtons[i].face) {
            applyButton(m_footerWidgets[i], buttons[i].face);
        }
    }
    // Replaced only at the end, since both the comparison of kinds and that of faces need the list
    // from the previous call.
    m_footerButtons = buttons;
}

#include "moc_CorvelProjectOverviewWindow.cpp"
