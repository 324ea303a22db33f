/*
 * Builds the Editor, Interpreter and Run pages of the project settings, three widgets that edit
 * one shared CorvelProjectSettingsModel. Control runs in a loop: a widget signal writes a field of
 * the model's state and calls notify(), while refresh() copies the state back into the widgets and
 * works out the coloured status rows again. Each constructor creates its widgets and connections
 * first and calls refresh() last, because refresh() dereferences them. The status texts come from
 * functions that take their inputs as arguments and touch no widgets. File pickers sit behind
 * CorvelProjectSettingsChoosers, so the dialogs can be replaced at run time through install().
 */
#include "CorvelProjectSettingsSections.h"

#include "CorvelBundledToolchain.h"

#include "CorvelProjectSettingsModel.h"
#include "CorvelRunArgumentsValidation.h"
#include "CorvelShellArguments.h"
#include "CorvelSymbols.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Color = CorvelProjectOverviewDetailRow::ValueColor;
using Kind = CorvelEditorLanguageState::Kind;
using ValueRow = CorvelProjectSettingsValueRow;

namespace {

// Widens a text, colour and help triple into the data a value row takes. The last two fields stay
// nullopt and false here; rows that show a path skip this helper and pass the project path and
// true instead.
ValueRow::Data plainRow(const CorvelProjectInterpreterSettingsPresentation::Row& row)
{
    return {row.text, row.color, row.help, std::nullopt, false};
}

// Adds an "s" for every count except exactly 1, so 1 gives "1 argument" and 3 gives "3 arguments".
// It suits just the words whose plural is formed that way.
QString plural(qsizetype n, const QString& word)
{
    return QString::number(n) + u' ' + word + (n == 1 ? QString() : u"s"_s);
}

// The choosers the application runs: modal file dialogs.
class FileDialogChoosers final : public CorvelProjectSettingsChoosers {
public:
    std::optional<QString> chooseProjectScriptPath(const QString& projectPath) override
    {
        QFileDialog dialog(nullptr, u"Choose Python Script"_s);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(u"Python scripts (*.py *.pyw)"_s);
        dialog.setLabelText(QFileDialog::Accept, u"Choose"_s);
        // The start folder is set only if the project path is an existing directory. Otherwise the
        // dialog opens wherever Qt would open it by default.
        if (const auto folder = projectSettingsPanelDirectory(projectPath)) {
            dialog.setDirectory(*folder);
        }
        return run(dialog);
    }
    std::optional<QString> chooseCustomInterpreterPath() override
    {
        QFileDialog dialog(nullptr, QObject::tr("Choose Python Interpreter"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setLabelText(QFileDialog::Accept, QObject::tr("Choose"));
        return run(dialog);
    }
    std::optional<QString> chooseDirectoryPath(const QString& title, const QString& currentPath) override
    {
        QFileDialog dialog(nullptr, title);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, QObject::tr("Choose"));
        // The current text may be half typed or stale, so it becomes the starting place only if it
        // exists on disk. The trimmed copy is used for both the check and the dialog.
        const QString current = currentPath.trimmed();
        if (!current.isEmpty() && QFileInfo::exists(current)) {
            dialog.setDirectory(current);
        }
        return run(dialog);
    }

private:
    // Blocks in a nested event loop until the dialog closes. Cancelling and accepting without a
    // selection both give nullopt, which callers take as "leave the state as it was"; otherwise
    // the first selected path is returned.
    static std::optional<QString> run(QFileDialog& dialog)
    {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().first();
    }
};

// Holds the one replaceable chooser slot. It returns a reference to the static pointer itself, so
// install() can assign through it and installed() reads the same variable. Null, the initial
// value, means that the built-in dialogs are used.
CorvelProjectSettingsChoosers*& installedChoosers()
{
    static CorvelProjectSettingsChoosers* choosers = nullptr;
    return choosers;
}

}  // namespace

// Turns the project path into a folder a dialog can open in. Blank text, a missing path and a path
// to a plain file all give nullopt, since isDir() is false for the last two. A usable path is
// normalised, so " /work/app/../lib/ " becomes "/work/lib" if that folder exists.
std::optional<QString> CorvelProjectSettingsChoosers::projectSettingsPanelDirectory(const QString& projectPath)
{
    const QString trimmed = projectPath.trimmed();
    if (trimmed.isEmpty() || !QFileInfo(trimmed).isDir()) {
        return std::nullopt;
    }
    return QDir::cleanPath(trimmed);
}

// Looks the slot up on each call, so a newly installed chooser takes effect at the next request.
// Callers should fetch it when they need it rather than keep the reference, as the click handlers
// below do.
CorvelProjectSettingsChoosers& CorvelProjectSettingsChoosers::installed()
{
    static FileDialogChoosers dialogs;
    CorvelProjectSettingsChoosers* choosers = installedChoosers();
    return choosers ? *choosers : dialogs;
}

// Stores the bare pointer and takes no ownership. The object must outlive its time in the slot, so
// pass nullptr before destroying it; that also brings the built-in dialogs back.
void CorvelProjectSettingsChoosers::install(CorvelProjectSettingsChoosers* choosers)
{
    installedChoosers() = choosers;
}

// --- Editor ---------------------------------------------------------------------------

QString CorvelEditorLanguageState::statusLabel() const
{
    switch (kind) {
    case Kind::disabled:
        return u"Off"_s;
    case Kind::noProject:
        return u"No Project"_s;
    case Kind::helperRequired:
        return u"Helper required"_s;
    case Kind::virtualEnvironmentMissing:
        return u"Needs .venv"_s;
    // Two different states share this label. What tells them apart for the user is the help text
    // that status() adds: one asks to save or refresh after a change, the other to refresh the
    // Helper status.
    case Kind::pendingInterpreterSelection:
    case Kind::toolsNotInspected:
        return u"Not inspected"_s;
    case Kind::toolStatusLoading:
        return u"Loading"_s;
    case Kind::pyrightMissing:
        return u"Setup required"_s;
    case Kind::ready:
        return u"Ready"_s;
    case Kind::interpreterIssue:
        return u"Interpreter issue"_s;
    }
    // Reached only if kind holds a value outside the cases above. There is no default case, so a
    // compiler can warn when a new kind is added without a label.
    return {};
}

// Checks the hand-picked executable and returns the text to show, or nullopt if there is nothing
// to report. The other modes pass at once, because their interpreter isn't typed in by the user.
// The checks run from blank to missing to not executable, so the message names the first obstacle.
// Nothing is launched, so a pass doesn't prove that the file is Python.
std::optional<QString> CorvelProjectEditorSettingsView::interpreterIssue(const Inputs& in)
{
    if (in.interpreterMode != CorvelInterpreterMode::custom) {
        return std::nullopt;
    }
    const QString path = in.customInterpreterPath.trimmed();
    if (path.isEmpty()) {
        return u"Choose a custom Python executable before using project language features."_s;
    }
    // Looked up from the root, never from this process's folder.
    const QFileInfo info(path.startsWith(u'/') ? path : u'/' + path);
    if (!info.exists()) {
        return u"The selected custom Python path does not exist."_s;
    }
    if (!info.isExecutable()) {
        return u"The selected custom Python path is not executable."_s;
    }
    return std::nullopt;
}

// Reduces the inputs to one state; the first test that matches wins, so the order is the priority
// of the messages. For example, custom mode with no helper and a mistyped path reports
// helperRequired, and the path problem shows up once the helper is connected. A new condition must
// be placed with this ranking in mind.
CorvelEditorLanguageState CorvelProjectEditorSettingsView::languageState(const Inputs& in)
{
    if (!in.languageServerEnabled) {
        return {Kind::disabled, {}};
    }
    // Accepts absolute paths only. inputs() hands over an empty string when the model has no
    // project folder, and that ends up here too.
    if (!in.projectPath.startsWith(u'/')) {
        return {Kind::noProject, {}};
    }
    // The embedded runtime is the one mode that gets past this point without the helper.
    if (in.interpreterMode != CorvelInterpreterMode::embedded && !in.helperAvailable) {
        return {Kind::helperRequired, {}};
    }
    if (in.interpreterMode == CorvelInterpreterMode::helperVirtualEnvironment && !in.virtualEnvironmentExists) {
        return {Kind::virtualEnvironmentMissing, {}};
    }
    if (const auto issue = interpreterIssue(in)) {
        return {Kind::interpreterIssue, *issue};
    }
    // Tested before the tool status, because a status gathered for the earlier interpreter can't
    // speak for the one just picked.
    if (in.isPendingInterpreterSelection) {
        return {Kind::pendingInterpreterSelection, {}};
    }
    // An available application toolchain settles the matter without the project's tool status, so
    // the state is ready even while that status is still absent.
    if (in.toolchainAnswers) {
        return {Kind::ready, {}};
    }
    // An absent status means that it is still loading. This test must stay ahead of the lines
    // below, which dereference the optional.
    if (!in.projectToolStatus) {
        return {Kind::toolStatusLoading, {}};
    }
    // A status can be present without the tools having been looked at. Its pyrightAvailable flag
    // counts only after this test, otherwise an uninspected environment would be reported as
    // missing Pyright.
    if (!in.projectToolStatus->toolsInspected) {
        return {Kind::toolsNotInspected, {}};
    }
    return {in.projectToolStatus->pyrightAvailable ? Kind::ready : Kind::pyrightMissing, {}};
}

// Borrows the Interpreter page's path logic by filling in just the mode, the custom path and the
// project path; the presentation's other fields keep their defaults. The embedded runtime gets a
// fixed name in place of a path.
QString CorvelProjectEditorSettingsView::analysisInterpreterText(const Inputs& in)
{
    CorvelProjectInterpreterSettingsPresentation presentation;
    presentation.interpreterMode = in.interpreterMode;
    presentation.customInterpreterPath = in.customInterpreterPath;
    presentation.projectPath = in.projectPath;
    return in.interpreterMode == CorvelInterpreterMode::embedded ? u"Embedded runtime"_s
                                                                 : presentation.selectedInterpreterPath();
}

// Pairs the label of the current state with a colour and a help text. Red marks what blocks the
// chosen interpreter, orange a step the user still has to take, and grey a state that is off,
// loading or not yet inspected.
CorvelProjectEditorSettingsView::Row CorvelProjectEditorSettingsView::status(const Inputs& in)
{
    const CorvelEditorLanguageState state = languageState(in);
    switch (state.kind) {
    case Kind::disabled:
        return {state.statusLabel(), Color::secondary, u"Language server features are disabled for this project."_s};
    case Kind::noProject:
        return {state.statusLabel(), Color::secondary, u"Open a project folder to enable project language analysis."_s};
    case Kind::helperRequired:
        return {state.statusLabel(), Color::red,
                u"Connect Corvel Helper so the app can run project analysis against the selected Python environment."_s};
    case Kind::virtualEnvironmentMissing:
        return {state.statusLabel(), Color::orange, u"Create the project .venv before using project language analysis."_s};
    case Kind::pendingInterpreterSelection:
        return {state.statusLabel(), Color::orange,
                u"The selected interpreter has changed in this sheet. Save or refresh after applying it to inspect Pyright readiness."_s};
    case Kind::toolStatusLoading:
        return {state.statusLabel(), Color::secondary, u"Project tool status is still loading."_s};
    case Kind::toolsNotInspected:
        return {state.statusLabel(), Color::secondary,
                u"Refresh Helper status to inspect Pyright readiness in the active project environment."_s};
    case Kind::pyrightMissing:
        return {state.statusLabel(), Color::orange,
                u"Install pyright or basedpyright in the active environment to enable project-aware analysis and language feature requests."_s};
    case Kind::ready:
        // Ready can be reached in two ways, and the help text says which one applies. With the
        // application's toolchain present and no project status, the first text is shown; once the
        // project's own environment reports Pyright, the second one is, even though the toolchain
        // is present as well.
        if (in.toolchainAnswers && !(in.projectToolStatus && in.projectToolStatus->pyrightAvailable)) {
            return {state.statusLabel(), Color::green,
                    u"The application's Pyright answers language feature requests and checks saved files."_s};
        }
        return {state.statusLabel(), Color::green,
                u"Pyright or BasedPyright is available in the active environment for saved-file analysis and language feature requests."_s};
    // The only kind for which languageState() fills in the issue text, so the message can be
    // passed on as it is.
    case Kind::interpreterIssue:
        return {state.statusLabel(), Color::red, state.issue};
    }
    return {};
}

// Describes the interpreter rather than the tools: a missing Pyright or a status that is still
// loading leaves this row in the primary colour, while status() reports it. The remaining
// conditions follow the priority used by languageState().
CorvelProjectEditorSettingsView::Row CorvelProjectEditorSettingsView::analysisInterpreter(const Inputs& in)
{
    const QString text = analysisInterpreterText(in);
    const Kind kind = languageState(in).kind;
    if (!in.languageServerEnabled) {
        return {text, Color::secondary, u"Language server analysis is disabled for this project."_s};
    }
    if (kind == Kind::noProject) {
        return {text, Color::secondary, u"Open a project folder before using this interpreter for project language analysis."_s};
    }
    // Testing this before the helper doesn't change the ranking. languageState() yields
    // virtualEnvironmentMissing only when the helper is available, so the helper test below can't
    // be true at the same time.
    if (kind == Kind::virtualEnvironmentMissing) {
        return {text, Color::orange, u"Create the project .venv before using this interpreter for project language analysis."_s};
    }
    if (in.interpreterMode != CorvelInterpreterMode::embedded && !in.helperAvailable) {
        return {text, Color::red, u"Connect Corvel Helper before this interpreter can be used for project language analysis."_s};
    }
    if (const auto issue = interpreterIssue(in)) {
        return {text, Color::red, *issue};
    }
    if (in.isPendingInterpreterSelection) {
        return {text, Color::orange,
                u"The selected analysis interpreter has changed in this sheet. Save or refresh after applying it to inspect version and tool readiness."_s};
    }
    return {text, Color::primary, u"Analysis interpreter: "_s + text};
}

// A running installation takes precedence over the mode. In embedded mode the label announces that
// the project .venv will be used, so the user learns of the change of environment before clicking.
QString CorvelProjectEditorSettingsView::installButtonText(const Inputs& in)
{
    if (in.isInstallingPyright) {
        return u"Installing Pyright\u2026"_s;
    }
    return in.interpreterMode == CorvelInterpreterMode::embedded ? u"Use Project .venv & Install Pyright"_s
                                                                 : u"Install Pyright"_s;
}

// Takes a snapshot of everything the Editor page depends on. refresh() derives all its rows from
// one such snapshot, which keeps the rows consistent with each other.
CorvelProjectEditorSettingsView::Inputs CorvelProjectEditorSettingsView::inputs(const CorvelProjectSettingsModel& model)
{
    const auto& s = model.state;
    Inputs in;
    in.languageServerEnabled = s.languageServerEnabled;
    in.interpreterMode = s.interpreterMode;
    in.customInterpreterPath = s.customInterpreterPath;
    // The stored path may be set while no project folder is open, so hasProjectFolder() decides.
    // An empty string stands for "no project" in the functions above.
    in.projectPath = model.hasProjectFolder() ? s.projectPath : QString();
    in.helperAvailable = s.displayedHelperAvailable;
    in.virtualEnvironmentExists = s.displayedVirtualEnvironmentExists;
    in.projectToolStatus = s.displayedProjectToolStatus;
    in.isPendingInterpreterSelection = model.isPendingInterpreterSelection();
    in.isInstallingPyright = s.isInstallingPyright;
    // Asked again for each snapshot instead of being kept in the model, so a change in the
    // toolchain's availability shows at the next refresh.
    in.toolchainAnswers = CorvelBundledToolchain::isAvailable(CorvelBundledToolchain::ToolCapability::analyze);
    if (s.pyrightInstallationError) {
        in.pyrightInstallationError = s.pyrightInstallationError->localizedDescription();
    }
    return in;
}

// Creates the whole page once. Later changes show, hide or refill these widgets through refresh();
// none is created again.
CorvelProjectEditorSettingsView::CorvelProjectEditorSettingsView(CorvelProjectSettingsModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 0, 8, 0);
    auto* group = new CorvelProjectSettingsGroup(u"Editor"_s, this);
    outer->addWidget(group);
    outer->addStretch(1);
    m_toggle = new QCheckBox(u"Enable language server for this project"_s, group);
    group->addFullWidth(m_toggle);
    m_status = new ValueRow(group);
    group->addLabeledField(u"Status"_s, m_status);
    m_analysis = new ValueRow(group);
    group->addLabeledField(u"Analysis Python"_s, m_analysis);
    // The three rows for the ready state live in a container with a form of its own, so refresh()
    // can show or hide them with a single call.
    m_ready = new QWidget(group);
    auto* readyForm = new QFormLayout(m_ready);
    readyForm->setContentsMargins(0, 0, 0, 0);
    // Helper for green rows with fixed help. It captures the local form by reference, so it must
    // not be kept beyond the constructor.
    const auto readyRow = [&](const QString& title, const QString& value, const QString& help) {
        auto* row = new ValueRow(m_ready);
        row->setData({value, Color::green, help, std::nullopt, false});
        readyForm->addRow(title, row);
        return row;
    };
    readyRow(u"Pyright"_s, u"Installed"_s,
             u"Pyright or BasedPyright is available in the active environment for saved-file analysis and language feature requests."_s);
    readyRow(u"On Save"_s, u"Analyze saved Python files"_s,
             u"Saved Python files will be analyzed with Pyright or BasedPyright from the active environment."_s);
    // The one row of the three that is kept in a member, because its value depends on the
    // interpreter mode. It starts empty, and the refresh() at the end of the constructor fills it.
    m_readyDefinition = readyRow(u"Definition/Hover/References/Rename"_s, QString(),
                                 u"Definition, hover, references, and rename will use Pyright or BasedPyright from the active environment."_s);
    group->addFullWidth(m_ready);
    m_installLine = new QWidget(group);
    auto* line = new QHBoxLayout(m_installLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    m_install = new QPushButton(m_installLine);
    // Inside a dialog Qt makes push buttons auto-default, so pressing Enter in a text field could
    // trigger this one. The same setting on the other buttons of these pages has the same purpose.
    m_install->setAutoDefault(false);
    m_helperCaption = new QLabel(u"Start Helper to install editor intelligence."_s, m_installLine);
    QPalette orange = m_helperCaption->palette();
    orange.setColor(QPalette::WindowText, CorvelProjectSettingsStyle::color(Color::orange, this));
    m_helperCaption->setPalette(orange);
    line->addWidget(m_install);
    line->addWidget(m_helperCaption);
    line->addStretch(1);
    group->addFullWidth(m_installLine);
    m_error = new QLabel(group);
    // An installer's message may contain angle brackets. Plain text keeps the label from reading
    // them as markup, and the next line lets the user select and copy the message.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, CorvelProjectSettingsStyle::color(Color::red, this));
    m_error->setPalette(red);
    group->addFullWidth(m_error);

    // toggled is also emitted when refresh() calls setChecked(). In that case the state already
    // holds the value, so the comparison stops a second notify() and with it an endless round of
    // refreshes.
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        if (m_model.state.languageServerEnabled != on) {
            m_model.state.languageServerEnabled = on;
            m_model.notify();
        }
    });
    connect(m_install, &QPushButton::clicked, this, [this] { m_model.installPyright(); });
    // Must come last, since refresh() dereferences every widget created above.
    refresh();
}

// Brings the page in line with the model. The snapshot and the state are taken once at the top;
// status() and analysisInterpreter() work out the state again from the same snapshot, so they
// arrive at the same answer.
void CorvelProjectEditorSettingsView::refresh()
{
    const Inputs in = inputs(m_model);
    const Kind kind = languageState(in).kind;
    if (m_toggle->isChecked() != in.languageServerEnabled) {
        m_toggle->setChecked(in.languageServerEnabled);
    }
    m_status->setData(plainRow(status(in)));
    m_analysis->setData(plainRow(analysisInterpreter(in)));
    m_ready->setVisible(kind == Kind::ready);
    // Embedded is the starting value, and the two other modes replace it below.
    QString via = u"Ready via embedded runtime"_s;
    if (in.interpreterMode == CorvelInterpreterMode::helperVirtualEnvironment) {
        via = u"Ready via project .venv"_s;
    } else if (in.interpreterMode == CorvelInterpreterMode::custom) {
        via = u"Ready via custom Python"_s;
    }
    // Copies the row's data, changes the value and sets it back, which keeps the colour and help
    // text given in the constructor.
    auto definition = m_readyDefinition->data();
    definition.value = via;
    m_readyDefinition->setData(definition);
    m_installLine->setVisible(in.languageServerEnabled && kind == Kind::pyrightMissing);
    m_install->setText(installButtonText(in));
    // In embedded mode the pyrightMissing state can be reached without the helper, because that
    // mode skips the helper test. The button is then shown but disabled, and the caption next to
    // it tells the user to start the helper.
    m_install->setEnabled(!in.isInstallingPyright && in.helperAvailable);
    m_helperCaption->setVisible(!in.helperAvailable);
    // The error label sits outside the install line, so a failed installation stays readable even
    // when the state has moved on and that line is hidden.
    m_error->setVisible(in.pyrightInstallationError.has_value());
    m_error->setText(in.pyrightInstallationError.value_or(QString()));
}

// --- Interpreter ----------------------------------------------------------------------

CorvelProjectInterpreterSettingsPresentation CorvelProjectInterpreterSettingsView::presentation(
    const CorvelProjectSettingsModel& model)
{
    const auto& s = model.state;
    CorvelProjectInterpreterSettingsPresentation p;
    p.interpreterMode = s.interpreterMode;
    p.customInterpreterPath = s.customInterpreterPath;
    // Follows the same rule as the Editor page: an empty path stands for no open project folder.
    p.projectPath = model.hasProjectFolder() ? s.projectPath : QString();
    p.displayedHelperAvailable = s.displayedHelperAvailable;
    p.displayedHelperVersion = s.displayedHelperVersion;
    p.displayedVirtualEnvironmentPath = s.displayedVirtualEnvironmentPath;
    p.displayedVirtualEnvironmentExists = s.displayedVirtualEnvironmentExists;
    p.displayedActivePythonVersion = s.displayedActivePythonVersion;
    p.displayedActiveInterpreterPath = s.displayedActiveInterpreterPath;
    p.displayedPythonRequirementStatus = s.displayedPythonRequirementStatus;
    return p;
}

// Creates the mode buttons, the custom path field and the value rows, connects them to the model
// and then fills them through refresh().
CorvelProjectInterpreterSettingsView::CorvelProjectInterpreterSettingsView(CorvelProjectSettingsModel& model,
                                                                           QWidget* parent)
    : QWidget(parent), m_model(model), m_modes(new QButtonGroup(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 0, 8, 0);
    auto* group = new CorvelProjectSettingsGroup(u"Interpreter"_s, this);
    outer->addWidget(group);
    outer->addStretch(1);
    auto* modes = new QWidget(group);
    auto* modeLine = new QHBoxLayout(modes);
    modeLine->setContentsMargins(0, 0, 0, 0);
    for (const auto& [mode, title] : {std::pair{CorvelInterpreterMode::helperVirtualEnvironment, u"Project .venv"_s},
                                      std::pair{CorvelInterpreterMode::embedded, u"Embedded"_s},
                                      std::pair{CorvelInterpreterMode::custom, u"Custom"_s}}) {
        auto* button = new QRadioButton(title, modes);
        // The enum's integer value serves as the button's id in the group and as the key in
        // m_modeButtons. The click handler casts the id back to the mode, so the two casts have to
        // stay in step.
        m_modes->addButton(button, static_cast<int>(mode));
        m_modeButtons.insert(static_cast<int>(mode), button);
        modeLine->addWidget(button);
    }
    modeLine->addStretch(1);
    group->addLabeledField(u"Mode"_s, modes);
    m_customPath = new CorvelProjectSettingsPathField(u"Custom Path"_s, u"/usr/local/bin/python3"_s, group);
    group->addLabeledField(u"Custom Path"_s, m_customPath);
    // The titles double as keys in m_rows, and refresh() looks the rows up by the same text. A
    // title changed here alone would make that lookup return a null pointer, which refresh()
    // dereferences.
    for (const QString& title : {u"Status"_s, u"Python"_s, u"Executable"_s, u"Version check"_s, u".venv"_s}) {
        auto* row = new ValueRow(group);
        m_rows.insert(title, row);
        group->addLabeledField(title, row);
    }
    auto* venvPath = new ValueRow(group);
    m_rows.insert(u".venv path"_s, venvPath);
    group->addLabeledField(u".venv path"_s, venvPath);
    // Kept in a member besides its map entry, because refresh() hides this form row as a whole
    // when there is no path to show.
    m_venvPathLine = venvPath;
    m_helperLine = new QWidget(group);
    auto* helper = new QHBoxLayout(m_helperLine);
    helper->setContentsMargins(0, 0, 0, 0);
    helper->setSpacing(8);
    m_getHelper = new QPushButton(CorvelProjectSettingsStyle::symbol(u"arrow.down.circle"_s, this), u"Get Helper"_s,
                                  m_helperLine);
    m_getHelper->setToolTip(u"Download Corvel Helper for project .venv and full pip support"_s);
    m_refresh = new QPushButton(CorvelProjectSettingsStyle::symbol(u"arrow.clockwise"_s, this), u"Refresh"_s,
                                m_helperLine);
    m_refresh->setToolTip(u"Refresh Helper connection status"_s);
    for (QPushButton* button : {m_getHelper, m_refresh}) {
        button->setAutoDefault(false);
        helper->addWidget(button);
    }
    helper->addStretch(1);
    group->addLabeledField(u"Helper"_s, m_helperLine);

    // idClicked is emitted for clicks by the user and not for setChecked(), so refresh() can
    // select a button without coming back here. That is why no comparison with the state is
    // needed, unlike in the Editor page's toggle.
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
        m_model.state.interpreterMode = static_cast<CorvelInterpreterMode>(id);
        m_model.notify();
    });
    connect(m_customPath, &CorvelProjectSettingsPathField::edited, this, [this](const QString& text) {
        m_model.state.customInterpreterPath = text;
        m_model.notify();
    });
    connect(m_customPath, &CorvelProjectSettingsPathField::chooseRequested, this, [this] {
        // Cancelling the dialog gives nullopt, and then neither the state nor the listeners are
        // touched.
        if (const auto path = CorvelProjectSettingsChoosers::installed().chooseCustomInterpreterPath()) {
            m_model.state.customInterpreterPath = *path;
            m_model.notify();
        }
    });
    connect(m_getHelper, &QPushButton::clicked, this, [this] {
        // The callback is optional. With none set, the click does nothing.
        if (m_model.state.onOpenHelperDownload) {
            m_model.state.onOpenHelperDownload();
        }
    });
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model.refreshHelperStatus(); });
    refresh();
}

// Returns null if no button was registered for the mode; refresh() tests for that before using the
// result.
QRadioButton* CorvelProjectInterpreterSettingsView::modeButton(CorvelInterpreterMode mode) const
{
    return m_modeButtons.value(static_cast<int>(mode));
}

// Copies the model into the page, using the presentation for the derived texts and the state for
// the raw values.
void CorvelProjectInterpreterSettingsView::refresh()
{
    const CorvelProjectInterpreterSettingsPresentation p = presentation(m_model);
    const auto& s = m_model.state;
    // The button group is exclusive by default, so checking this button unchecks the others.
    if (QRadioButton* button = modeButton(s.interpreterMode); button && !button->isChecked()) {
        button->setChecked(true);
    }
    m_customPath->setText(s.customInterpreterPath);
    // In the other modes the custom path stays visible but can't be edited, so the user finds it
    // unchanged on returning to Custom.
    m_customPath->setEnabled(s.interpreterMode == CorvelInterpreterMode::custom);
    m_rows.value(u"Status"_s)->setData(plainRow(p.customInterpreterStatus()));
    m_rows.value(u"Python"_s)->setData(plainRow(p.settingsPythonVersion()));
    // A path row: it passes the project path and true in the last two fields instead of going
    // through plainRow(), as the .venv path does below.
    m_rows.value(u"Executable"_s)->setData({p.selectedInterpreterPath(), Color::primary, std::nullopt, p.projectPath, true});
    m_rows.value(u"Version check"_s)->setData(plainRow(p.settingsPythonRequirement()));
    m_rows.value(u".venv"_s)->setData(plainRow(p.virtualEnvironmentStatus()));
    // Needs both a known path and a presentation that wants it shown. The first half also guards
    // the dereference two lines further on.
    const bool showVenvPath = s.displayedVirtualEnvironmentPath && p.shouldShowVirtualEnvironmentPath();
    if (showVenvPath) {
        m_rows.value(u".venv path"_s)->setData({*s.displayedVirtualEnvironmentPath, Color::primary, std::nullopt, p.projectPath, true});
    }
    // Hiding the field widget alone would leave its label standing, so the form itself hides the
    // whole row. Both widgets were added to the same group, hence one form serves for both; if the
    // parent's layout is of another type, the cast gives null and the rows stay as they are.
    if (auto* form = qobject_cast<QFormLayout*>(m_venvPathLine->parentWidget()->layout())) {
        form->setRowVisible(m_venvPathLine, showVenvPath);
        form->setRowVisible(m_helperLine, p.shouldShowHelperControls());
    }
    m_getHelper->setVisible(!s.displayedHelperAvailable);
    // While a refresh is running, the button changes its text and is disabled, which keeps the
    // user from starting a second one.
    m_refresh->setText(s.isRefreshingHelperStatus ? u"Refreshing"_s : u"Refresh"_s);
    m_refresh->setEnabled(!s.isRefreshingHelperStatus);
}

// --- Run ---------------------------------------------------------------------------------

CorvelProjectRunSettingsView::Row CorvelProjectRunSettingsView::scriptStatus(const QString& scriptPath)
{
    // Works on a trimmed copy, so text made up of blanks counts as empty and means "run the file
    // in the active editor" rather than an error.
    const QString path = scriptPath.trimmed();
    if (path.isEmpty()) {
        return {u"Current editor"_s, Color::secondary, u"When empty, Run uses the active Corvel file."_s};
    }
    // A path without a leading slash is looked up from the root, so "src/main.py" is tested as
    // "/src/main.py" and doesn't depend on the process's current folder.
    const QFileInfo info(path.startsWith(u'/') ? path : u'/' + path);
    // A directory is reported as missing too, since it can't be run. The suffix is therefore
    // looked at only for something that exists and isn't a folder.
    if (!info.exists() || info.isDir()) {
        return {u"Missing"_s, Color::red, u"Choose an existing Python script."_s};
    }
    // suffix() returns what follows the last dot, and lowering it makes the test ignore case:
    // "/work/Tool.PYW" gives "pyw" and passes, while "/work/tool.py.txt" gives "txt" and is
    // refused.
    const QString suffix = info.suffix().toLower();
    if (suffix != u"py"_s && suffix != u"pyw"_s) {
        return {u"Not a Python script"_s, Color::red, u"Run, Debug and Python Console require a .py or .pyw file."_s};
    }
    return {u"Ready"_s, Color::green, path};
}

// Shared by the run and the terminal directory. The path check is the same for both; they differ
// in what an empty field means, so the caller supplies that value and its help text.
CorvelProjectRunSettingsView::Row CorvelProjectRunSettingsView::directoryStatus(const QString& text,
                                                                                const QString& projectPath,
                                                                                const QString& emptyValue,
                                                                                const QString& emptyHelp)
{
    const CorvelWorkingDirectoryPathCheck check = validateWorkingDirectoryPath(text, projectPath);
    switch (check.status) {
    case CorvelWorkingDirectoryPathStatus::usesProjectFolder:
        return {emptyValue, Color::secondary, emptyHelp};
    case CorvelWorkingDirectoryPathStatus::directory:
        // The help shows the path that came out of the check rather than the typed text, so the
        // user sees which folder was tested.
        return {u"Ready"_s, Color::green, check.path};
    case CorvelWorkingDirectoryPathStatus::noProjectFolder:
        return {u"No project folder"_s, Color::red, u"Open a project folder or choose a directory."_s};
    case CorvelWorkingDirectoryPathStatus::missing:
        return {u"Missing"_s, Color::red, check.path + u" does not exist."_s};
    case CorvelWorkingDirectoryPathStatus::notDirectory:
        return {u"Not a directory"_s, Color::red, check.path + u" exists but is not a directory."_s};
    }
    return {};
}

// An open quote is reported ahead of everything else, because the argument list can't be relied on
// while a quote is unfinished. After that the row shows the number of arguments, or "None" for an
// empty list.
CorvelProjectRunSettingsView::Row CorvelProjectRunSettingsView::argumentsStatus(const QString& text)
{
    const CorvelRunArgumentsValidation parsed = CorvelRunArgumentsValidation::parse(text);
    if (parsed.unterminatedQuote) {
        return {u"Invalid"_s, Color::red,
                u"Fix the unterminated "_s + *parsed.unterminatedQuote + u" in run arguments before saving."_s};
    }
    if (!parsed.arguments.isEmpty()) {
        return {plural(parsed.arguments.size(), u"argument"_s), Color::green,
                u"Arguments will be saved using shell-style quote parsing."_s};
    }
    return {u"None"_s, Color::secondary, u"No extra arguments will be saved for this run configuration."_s};
}

// A single invalid line makes the whole text invalid, even if other lines parsed well, so the row
// doesn't show a count that would hide the mistake.
CorvelProjectRunSettingsView::Row CorvelProjectRunSettingsView::environmentStatus(const QString& text)
{
    const CorvelEnvironmentText parsed = parseEnvironmentText(text);
    if (!parsed.invalidLines.isEmpty()) {
        QStringList numbers;
        for (int line : parsed.invalidLines) {
            numbers.append(QString::number(line));
        }
        return {u"Invalid"_s, Color::red,
                u"Fix invalid environment variable entries on line"_s +
                    (parsed.invalidLines.size() == 1 ? QString() : u"s"_s) + u' ' + numbers.join(u", "_s) +
                    u". Use KEY=value."_s};
    }
    if (!parsed.variables.isEmpty()) {
        return {plural(parsed.variables.size(), u"variable"_s), Color::green,
                u"Environment variables will be saved as KEY=value entries."_s};
    }
    return {u"None"_s, Color::secondary, u"No environment variables will be saved for this run configuration."_s};
}

// Picks the second line of a list row: the relative script path, then the full path, then the
// configuration's name. What counts is whether the optional is set, so one that holds an empty
// string is used as it is.
QString CorvelProjectRunSettingsView::rowDetail(const CorvelRunConfiguration& configuration)
{
    return configuration.scriptRelativePath.value_or(configuration.scriptPath.value_or(configuration.name));
}

// Lays out the configuration list on the left and the form for the selected configuration on the
// right, then connects the fields. The list's container starts without rows; the refresh() at the
// end adds them through rebuildList().
CorvelProjectRunSettingsView::CorvelProjectRunSettingsView(CorvelProjectSettingsModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    auto* body = new QHBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    // The configuration list.
    auto* listPane = new QWidget(this);
    listPane->setFixedWidth(220);
    listPane->setAutoFillBackground(true);
    QPalette pane = listPane->palette();
    QColor ground = pane.color(QPalette::Base);
    // Lets the colour behind the pane show through, so the list stands apart from the form without
    // a solid block of the base colour.
    ground.setAlphaF(0.35);
    pane.setColor(QPalette::Window, ground);
    listPane->setPalette(pane);
    auto* listColumn = new QVBoxLayout(listPane);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    auto* header = new QWidget(listPane);
    header->setFixedHeight(38);
    auto* headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(12, 0, 12, 0);
    headerLine->setSpacing(8);
    auto* title = new QLabel(u"Python"_s, header);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(12);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    headerLine->addWidget(title);
    headerLine->addStretch(1);
    // These header buttons have no text, so the tooltip is also set as the accessible name;
    // without it a screen reader would have nothing to announce.
    const auto iconButton = [this, header, headerLine](const QString& symbol, const QString& tip) {
        auto* button = new QPushButton(CorvelProjectSettingsStyle::symbol(symbol, this), QString(), header);
        button->setFlat(true);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setAutoDefault(false);
        headerLine->addWidget(button);
        return button;
    };
    m_add = iconButton(u"plus"_s, u"Add configuration"_s);
    m_duplicate = iconButton(u"doc.on.doc"_s, u"Duplicate selected configuration"_s);
    m_remove = iconButton(u"minus"_s, u"Remove selected configuration"_s);
    listColumn->addWidget(header);
    auto* line1 = new QFrame(listPane);
    line1->setFrameShape(QFrame::HLine);
    listColumn->addWidget(line1);
    auto* scroll = new QScrollArea(listPane);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget(scroll);
    m_list = new QVBoxLayout(rows);
    m_list->setContentsMargins(8, 8, 8, 8);
    m_list->setSpacing(2);
    // The stretch pushes the rows to the top of the list. It must remain the layout's last item,
    // because rebuildList() inserts each row directly before it.
    m_list->addStretch(1);
    scroll->setWidget(rows);
    listColumn->addWidget(scroll, 1);
    auto* line2 = new QFrame(listPane);
    line2->setFrameShape(QFrame::HLine);
    listColumn->addWidget(line2);
    auto* note = new QLabel(u"The selected configuration is active after Save."_s, listPane);
    QFont noteFont = note->font();
    noteFont.setPointSizeF(10);
    note->setFont(noteFont);
    note->setWordWrap(true);
    note->setContentsMargins(10, 10, 10, 10);
    QPalette secondary = note->palette();
    secondary.setColor(QPalette::WindowText, CorvelProjectSettingsStyle::color(Color::secondary, this));
    note->setPalette(secondary);
    listColumn->addWidget(note);
    body->addWidget(listPane);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    body->addWidget(divider);

    // The form.
    auto* formScroll = new QScrollArea(this);
    formScroll->setWidgetResizable(true);
    formScroll->setFrameShape(QFrame::NoFrame);
    auto* formHolder = new QWidget(formScroll);
    auto* formColumn = new QVBoxLayout(formHolder);
    formColumn->setContentsMargins(8, 0, 8, 0);
    auto* group = new CorvelProjectSettingsGroup(u"Run / Debug / Python Console Configuration"_s, formHolder);
    formColumn->addWidget(group);
    formColumn->addStretch(1);
    formScroll->setWidget(formHolder);
    body->addWidget(formScroll, 1);

    // Adds a value row and files it in m_rows under its title. refresh() fetches the status rows
    // by the same titles, so a text changed in one place has to be changed in the other.
    const auto statusRow = [this, group](const QString& title) {
        auto* row = new ValueRow(group);
        m_rows.insert(title, row);
        group->addLabeledField(title, row);
        return row;
    };
    m_name = new QLineEdit(group);
    m_name->setPlaceholderText(u"Python"_s);
    m_name->setAccessibleName(u"Configuration Name"_s);
    group->addLabeledField(u"Configuration Name"_s, m_name);
    // This row is the same for every configuration, so it is filled here once and refresh() leaves
    // it alone.
    statusRow(u"Used by"_s)->setData({u"Run, Debug and Python Console"_s, Color::primary,
                                      u"The selected configuration supplies the script, working directory, arguments and environment to all three execution modes."_s,
                                      std::nullopt, false});
    auto* scriptLine = new QWidget(group);
    auto* scriptLayout = new QHBoxLayout(scriptLine);
    scriptLayout->setContentsMargins(0, 0, 0, 0);
    scriptLayout->setSpacing(6);
    m_script = new QLineEdit(scriptLine);
    m_script->setPlaceholderText(u"Choose a Python script"_s);
    m_script->setAccessibleName(u"Script"_s);
    m_chooseScript = new QPushButton(u"Choose\u2026"_s, scriptLine);
    m_chooseScript->setAutoDefault(false);
    scriptLayout->addWidget(m_script, 1);
    scriptLayout->addWidget(m_chooseScript);
    group->addLabeledField(u"Script"_s, scriptLine);
    statusRow(u"Script status"_s);
    const QString projectPath = m_model.state.projectPath;
    m_runDirectory = new CorvelProjectSettingsPathField(u"Run Working Directory"_s, projectPath, group);
    group->addLabeledField(u"Run Working Directory"_s, m_runDirectory);
    statusRow(u"Run directory status"_s);
    m_arguments = new QLineEdit(group);
    m_arguments->setPlaceholderText(u"--flag value"_s);
    m_arguments->setAccessibleName(u"Run Arguments"_s);
    group->addLabeledField(u"Run Arguments"_s, m_arguments);
    statusRow(u"Arguments status"_s);
    m_environment = new QPlainTextEdit(group);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    m_environment->setFont(mono);
    m_environment->setFixedHeight(96);
    // Makes Tab move on to the next field instead of inserting a tab character, which keeps the
    // form usable from the keyboard.
    m_environment->setTabChangesFocus(true);
    m_environment->setAccessibleName(u"Run Environment"_s);
    group->addLabeledField(u"Run Environment"_s, m_environment);
    statusRow(u"Environment status"_s);
    m_terminalDirectory = new CorvelProjectSettingsPathField(u"Terminal Working Directory"_s, projectPath, group);
    group->addLabeledField(u"Terminal Working Directory"_s, m_terminalDirectory);
    statusRow(u"Terminal directory status"_s);

    auto& s = m_model.state;
    // textEdited is emitted for typing and not for setText(), so refresh() can fill the field
    // without a notification coming back. The script and arguments fields rely on the same signal.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.state.runConfigurationName = text;
        m_model.notify();
    });
    connect(m_script, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.state.runScriptPath = text;
        m_model.notify();
    });
    connect(m_chooseScript, &QPushButton::clicked, this, [this] {
        if (const auto path = CorvelProjectSettingsChoosers::installed().chooseProjectScriptPath(m_model.state.projectPath)) {
            m_model.state.runScriptPath = *path;
            m_model.notify();
        }
    });
    connect(m_runDirectory, &CorvelProjectSettingsPathField::edited, this, [this](const QString& text) {
        m_model.state.runWorkingDirectoryPath = text;
        m_model.notify();
    });
    // The pointer to member tells chooseDirectory() which text of the state to read and write, so
    // one method serves both directory fields.
    connect(m_runDirectory, &CorvelProjectSettingsPathField::chooseRequested, this,
            [this] { chooseDirectory(m_runDirectory, &CorvelProjectSettingsViewFields::runWorkingDirectoryPath); });
    connect(m_arguments, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.state.runArgumentsText = text;
        m_model.notify();
    });
    // A plain text edit has no signal for user edits alone; textChanged is emitted for changes
    // made by code as well. The comparison keeps a text the state already holds from causing
    // another notify().
    connect(m_environment, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_environment->toPlainText();
        if (m_model.state.runEnvironmentText != text) {
            m_model.state.runEnvironmentText = text;
            m_model.notify();
        }
    });
    connect(m_terminalDirectory, &CorvelProjectSettingsPathField::edited, this, [this](const QString& text) {
        m_model.state.terminalWorkingDirectoryPath = text;
        m_model.notify();
    });
    connect(m_terminalDirectory, &CorvelProjectSettingsPathField::chooseRequested, this, [this] {
        chooseDirectory(m_terminalDirectory, &CorvelProjectSettingsViewFields::terminalWorkingDirectoryPath);
    });
    connect(m_add, &QPushButton::clicked, this, [this] { m_model.addRunConfiguration(); });
    // The selected id is read when the click happens, not when the connection is made, so the
    // button acts on the row that is selected at that moment. The remove button does the same.
    connect(m_duplicate, &QPushButton::clicked, this,
            [this] { m_model.duplicateRunConfiguration(m_model.state.selectedRunConfigurationID); });
    connect(m_remove, &QPushButton::clicked, this,
            [this] { m_model.deleteRunConfiguration(m_model.state.selectedRunConfigurationID); });
    Q_UNUSED(s);
    refresh();
}

// Opens the folder dialog at the field's present text and stores the choice. The widget isn't
// written directly: the new text goes into the state, and refresh() carries it to the field.
// Cancelling changes nothing.
void CorvelProjectRunSettingsView::chooseDirectory(CorvelProjectSettingsPathField* field,
                                                   QString CorvelProjectSettingsViewFields::*text)
{
    // A copy, because the modal dialog runs an event loop and the state could change while it is
    // open.
    const QString current = m_model.state.*text;
    if (const auto path = CorvelProjectSettingsChoosers::installed().chooseDirectoryPath(field->title(), current)) {
        m_model.state.*text = *path;
        m_model.notify();
    }
}

// Finds a row by the id stored on the widget as a dynamic property. It knows just the rows of the
// latest rebuild and returns null for any other id.
QWidget* CorvelProjectRunSettingsView::configurationRow(const QString& id) const
{
    for (QWidget* row : m_configurationRows) {
        if (row->property("configurationID").toString() == id) {
            return row;
        }
    }
    return nullptr;
}

// There is no editor inside the list. Renaming selects the configuration and then moves the user
// to the form's name field with its text selected, so that typing replaces the old name.
void CorvelProjectRunSettingsView::rename(const QString& id)
{
    m_model.selectRunConfiguration(id);
    // After the buffer reloads, as the selection takes a turn to settle.
    QTimer::singleShot(0, m_name, [name = m_name] {
        // m_name is also the timer's context object, so Qt drops the call if the field is
        // destroyed before the timer fires.
        name->setFocus(Qt::OtherFocusReason);
        name->selectAll();
    });
}

// Recreates the list rows, but only if something they show has changed. refresh() calls this for
// every change of the model, including each keystroke in a field, and rebuilding each time would
// close open menus and take the focus from the row buttons.
void CorvelProjectRunSettingsView::rebuildList()
{
    const auto& s = m_model.state;
    // The signature joins everything a row displays. With "b" selected and two configurations it
    // reads "b", newline, "a", tab, name, tab, detail, newline, "b" and so on. If a row is made to
    // show a further property, that property must be added here, or changes to it won't appear.
    QString signature = s.selectedRunConfigurationID;
    for (const CorvelRunConfiguration& c : s.runConfigurations) {
        signature += u'\n' + c.id + u'\t' + c.name + u'\t' + rowDetail(c);
    }
    if (signature == m_listSignature) {
        return;
    }
    m_listSignature = signature;
    // Rows leave the layout at once but are deleted later. A rebuild can run inside a signal from
    // a button or menu of one of these rows, and deleting the sender there would pull the object
    // away from under its own handler.
    for (QWidget* row : std::as_const(m_configurationRows)) {
        m_list->removeWidget(row);
        row->deleteLater();
    }
    m_configurationRows.clear();
    const QColor accent = palette().color(QPalette::Highlight);
    for (const CorvelRunConfiguration& configuration : s.runConfigurations) {
        // The handlers below capture this copy of the id. Holding a reference to the configuration
        // would fail once the list in the state changes, for instance after a deletion.
        const QString id = configuration.id;
        const bool selected = id == s.selectedRunConfigurationID;
        // Created without a parent; inserting it into the layout further down hands it to the
        // list's container, which then owns it.
        auto* row = new QWidget;
        row->setProperty("configurationID", id);
        // The background is painted for the selected row alone. The others stay transparent, so
        // they need no palette of their own.
        row->setAutoFillBackground(selected);
        if (selected) {
            QPalette ground = row->palette();
            QColor fill = accent;
            fill.setAlphaF(0.18);
            ground.setColor(QPalette::Window, fill);
            row->setPalette(ground);
        }
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 7, 10, 7);
        line->setSpacing(4);
        auto* select = new QPushButton(row);
        select->setFlat(true);
        select->setAutoDefault(false);
        select->setIcon(CorvelSymbols::icon(u"chevron.left.forwardslash.chevron.right"_s, 12,
                                            selected ? accent : CorvelProjectSettingsStyle::color(Color::secondary, this),
                                            CorvelProjectSettingsStyle::color(Color::secondary, this)));
        select->setText(configuration.name + u'\n' + rowDetail(configuration));
        select->setStyleSheet(u"text-align: left;"_s);
        select->setAccessibleName(configuration.name);
        line->addWidget(select, 1);
        auto* more = new QToolButton(row);
        more->setIcon(CorvelProjectSettingsStyle::symbol(u"ellipsis"_s, this));
        more->setFixedSize(24, 24);
        more->setAutoRaise(true);
        more->setToolTip(u"Configuration actions"_s);
        more->setPopupMode(QToolButton::InstantPopup);
        more->setStyleSheet(u"QToolButton::menu-indicator { image: none; }"_s);
        // The menu belongs to the tool button and so goes away with the row. The button and a
        // right click on the row both open this same menu.
        auto* menu = new QMenu(more);
        // The entries act on the id of their own row, which need not be the selected
        // configuration; the header buttons act on the selection.
        menu->addAction(CorvelProjectSettingsStyle::symbol(u"pencil"_s, this), u"Rename"_s, this, [this, id] { rename(id); });
        menu->addAction(CorvelProjectSettingsStyle::symbol(u"doc.on.doc"_s, this), u"Duplicate"_s, this,
                        [this, id] { m_model.duplicateRunConfiguration(id); });
        menu->addSeparator();
        menu->addAction(CorvelProjectSettingsStyle::symbol(u"trash"_s, this), u"Delete"_s, this,
                        [this, id] { m_model.deleteRunConfiguration(id); });
        more->setMenu(menu);
        line->addWidget(more);
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        // The signal gives the position relative to the row, while popup() expects screen
        // coordinates, hence the conversion. The menu is the context object, so the connection
        // ends when the menu is destroyed.
        connect(row, &QWidget::customContextMenuRequested, menu,
                [menu, row](const QPoint& at) { menu->popup(row->mapToGlobal(at)); });
        connect(select, &QPushButton::clicked, this, [this, id] { m_model.selectRunConfiguration(id); });
        // The last item is the stretch, so count() - 1 is the place just before it. With the
        // stretch alone the count is 1 and the first row goes to index 0; the next one finds a
        // count of 2 and goes to index 1, which keeps the order of the configurations.
        m_list->insertWidget(m_list->count() - 1, row);
        m_configurationRows.append(row);
    }
}

// Copies the selected configuration's buffer into the form and recomputes the status rows from the
// unsaved texts, so mistakes show while the user types.
void CorvelProjectRunSettingsView::refresh()
{
    const auto& s = m_model.state;
    rebuildList();
    // setText() moves the cursor to the end and drops the selection. While the user types, the
    // state already equals the field, so the comparison leaves the cursor where it is. The script
    // and arguments fields are guarded in the same way.
    if (m_name->text() != s.runConfigurationName) {
        m_name->setText(s.runConfigurationName);
    }
    if (m_script->text() != s.runScriptPath) {
        m_script->setText(s.runScriptPath);
    }
    m_runDirectory->setText(s.runWorkingDirectoryPath);
    if (m_arguments->text() != s.runArgumentsText) {
        m_arguments->setText(s.runArgumentsText);
    }
    if (m_environment->toPlainText() != s.runEnvironmentText) {
        // setPlainText() emits textChanged. Blocking the signal for this scope keeps refresh()
        // from calling notify() through the handler while it is still halfway through the form.
        const QSignalBlocker quiet(m_environment);
        m_environment->setPlainText(s.runEnvironmentText);
    }
    m_terminalDirectory->setText(s.terminalWorkingDirectoryPath);
    m_rows.value(u"Script status"_s)->setData(plainRow(scriptStatus(s.runScriptPath)));
    // The check gets an empty project path if no folder is open, even when the state still holds
    // one, so an empty field isn't matched against a folder that isn't in use. The terminal
    // directory below follows the same rule.
    m_rows.value(u"Run directory status"_s)
        ->setData(plainRow(directoryStatus(s.runWorkingDirectoryPath, m_model.hasProjectFolder() ? s.projectPath : QString(),
                                           u"Uses project folder"_s,
                                           u"When empty, the run configuration uses the project folder."_s)));
    m_rows.value(u"Arguments status"_s)->setData(plainRow(argumentsStatus(s.runArgumentsText)));
    m_rows.value(u"Environment status"_s)->setData(plainRow(environmentStatus(s.runEnvironmentText)));
    m_rows.value(u"Terminal directory status"_s)
        ->setData(plainRow(directoryStatus(s.terminalWorkingDirectoryPath,
                                           m_model.hasProjectFolder() ? s.projectPath : QString(), u"Uses project folder"_s,
                                           u"When empty, the integrated terminal starts in the project folder."_s)));
}

#include "moc_CorvelProjectSettingsSections.cpp"
