/*
 * Assembles the workspace window's top bar and keeps it in step with the model. The constructor
 * makes the controls once, gives each menu a function that builds its rows, lays everything out
 * and connects the change signals, all of which lead to refresh(). That method reads the whole
 * state again and alters the existing controls, so no signal needs to say what changed. Clicks go
 * the other way, through CorvelToolbarMenus or a hook, and reach the model by a weak pointer.
 * Colours that depend on the theme come from the stored ink, which setInk replaces.
 */
#include "CorvelWorkspaceToolbar.h"

#include "CorvelDebugController.h"
#include "CorvelExecutionActivity.h"
#include "CorvelGitController.h"
#include "CorvelGitRules.h"
#include "CorvelIconButton.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelRunController.h"
#include "CorvelTestingController.h"
#include "CorvelToolbarControls.h"
#include "CorvelToolbarMenus.h"
#include "CorvelTrafficLightAligner.h"
#include "CorvelWorkspaceToolbarHooks.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

namespace {

constexpr int kSpacing = 9;
constexpr int kRunGroupSpacing = 4;
constexpr int kSidePadding = 11;
constexpr int kMinimumFlexibleSpace = 24;
constexpr int kPickerMaximumWidth = 180;
constexpr int kPickerMinimumHeight = 24;
constexpr qreal kIconPoints = 13;
constexpr QSize kIconFrame(25, 24);

// The button has no parent yet. It gets one when it is added to the bar's layout, so each button
// made here must be added.
CorvelIconButton* iconButton(const QString& symbol, const QString& title)
{
    auto* button = new CorvelIconButton(symbol, title);
    button->setSymbolStyle(kIconPoints, QFont::Medium);
    button->setFixedSize(kIconFrame);
    button->setAccessibleName(title);
    return button;
}

}  // namespace

CorvelWorkspaceToolbar::CorvelWorkspaceToolbar(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_model(&model), m_ink(ink)
{
    setFixedHeight(barHeight);
    // With Ignored, the bar takes the width it is given, and long project or branch names do not
    // widen the window through its size hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    // It places nothing here (the window manager keeps its buttons), but
    // holds the bar's measures.
    auto* aligner = new CorvelTrafficLightAligner(this);
    aligner->setBarHeight(barHeight);
    aligner->setLeading(CorvelTrafficLightAligner::defaultLeading);
    // It is not in the row's layout and has no area, so it covers none of the controls.
    aligner->setGeometry(0, 0, 0, 0);

    m_project = new CorvelToolbarMenuButton;
    m_project->setSymbol(QStringLiteral("folder"));
    m_project->setToolTip(QStringLiteral("Project actions"));
    m_git = new CorvelToolbarMenuButton;
    m_picker = new CorvelToolbarMenuButton;
    m_picker->setSymbol(QStringLiteral("chevron.left.forwardslash.chevron.right"));
    m_picker->setElidesInMiddle(false);
    // A longer configuration name is cut at its end, so its beginning stays readable. The minimum
    // height of 24 matches the icon buttons beside it.
    m_picker->setMaximumLabelWidth(kPickerMaximumWidth);
    m_picker->setMinimumLabelHeight(kPickerMinimumHeight);
    m_picker->setBackground(CorvelWhite::at(0.04));
    m_picker->setToolTip(QStringLiteral("Select run configuration"));
    // No colour is set here as for the other two icon buttons: symbol, colour and title change
    // with the execution state and are set in refresh().
    m_run = iconButton(QStringLiteral("play.fill"), QStringLiteral("Run active configuration"));
    m_debug = iconButton(QStringLiteral("ladybug.fill"), QStringLiteral("Debug active configuration"));
    m_debug->setColour(CorvelRunColours::runGreen());
    m_settings = iconButton(QStringLiteral("gearshape"), QStringLiteral("Application Settings"));
    m_settings->setColour(CorvelWhite::at(CorvelWhite::primary));

    // Each closure below holds its own copy. Once the model is destroyed the menus get an empty
    // list and the clicks do nothing.
    const QPointer<CorvelNativeWorkspaceModel> weak(&model);
    CorvelMenuRows::attach(m_project->menu(), [weak] {
        return weak ? CorvelToolbarMenus::projectActions(*weak) : QList<CorvelMenuRow>{};
    });
    CorvelMenuRows::attach(m_git->menu(), [weak] {
        return weak ? CorvelToolbarMenus::gitActions(*weak) : QList<CorvelMenuRow>{};
    });
    CorvelMenuRows::attach(m_picker->menu(), [weak] {
        return weak ? CorvelToolbarMenus::runConfigurations(*weak) : QList<CorvelMenuRow>{};
    });
    connect(m_run, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            CorvelToolbarMenus::runOrStop(*weak);
        }
    });
    connect(m_debug, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            CorvelToolbarMenus::debug(*weak);
        }
    });
    // Needs no model, and looks the hook up at the click, so it may be installed after the bar is
    // made.
    connect(m_settings, &QAbstractButton::clicked, this, [] {
        if (const auto& show = CorvelWorkspaceToolbarHooks::installed().showPreferences) {
            show();
        }
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    row->setSpacing(kSpacing);
    // Spacer items get no spacing of the row's from the layout: added here.
    row->addSpacing(windowButtonsRoom + kSpacing);
    row->addWidget(m_project, 0, Qt::AlignVCenter);
    row->addWidget(m_git, 0, Qt::AlignVCenter);
    // The hint is 24 + 2 × 9 = 42, the row's spacing on both sides included. As the one expanding
    // item it takes the spare width and pushes the run group and the settings button to the right.
    row->addSpacerItem(
        new QSpacerItem(kMinimumFlexibleSpace + 2 * kSpacing, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // A layout of its own, so the run controls stand 4 apart while the rest of the row keeps 9.
    auto* runGroup = new QHBoxLayout;
    runGroup->setSpacing(kRunGroupSpacing);
    runGroup->addWidget(m_picker, 0, Qt::AlignVCenter);
    runGroup->addWidget(new CorvelToolbarSeparator, 0, Qt::AlignVCenter);
    runGroup->addWidget(m_run, 0, Qt::AlignVCenter);
    runGroup->addWidget(m_debug, 0, Qt::AlignVCenter);
    row->addLayout(runGroup);
    row->addWidget(new CorvelToolbarSeparator, 0, Qt::AlignVCenter);
    row->addWidget(m_settings, 0, Qt::AlignVCenter);

    // Each slice the bar shows; the controls change in place.
    connect(&model.git(), &CorvelGitController::changed, this, &CorvelWorkspaceToolbar::refresh);
    // The loop works because the three signals have the same signature; one with other parameters
    // needs its own connect.
    for (auto signal : {&CorvelNativeWorkspaceModel::helperChanged,
                        &CorvelNativeWorkspaceModel::documentsChanged,
                        &CorvelNativeWorkspaceModel::treeChanged}) {
        connect(&model, signal, this, &CorvelWorkspaceToolbar::refresh);
    }
    // refresh() also reads the activity, which has no connection here, so the run, stop and debug
    // states are brought up to date by these signals. Check that before removing one.
    connect(&model.terminals(), &CorvelTerminalController::changed, this, &CorvelWorkspaceToolbar::refresh);
    connect(&model.runs(), &CorvelRunController::changed, this, &CorvelWorkspaceToolbar::refresh);
    connect(&model.testing(), &CorvelTestingController::changed, this, &CorvelWorkspaceToolbar::refresh);
    connect(&model.debugging(), &CorvelDebugController::changed, this, &CorvelWorkspaceToolbar::refresh);
    // Comes last because it calls refresh(), which uses every button made above and gives them
    // their first titles and states.
    setInk(ink);
}

void CorvelWorkspaceToolbar::setInk(const CorvelInk& ink)
{
    // Stored before refresh() runs, as the Git button's dot takes its gold from it. The update()
    // at the end repaints the bar's own panel, which refresh() does not touch.
    m_ink = ink;
    m_project->setBackground(corvelFaded(ink.palette.blue, 0.2));
    refresh();
    update();
}

void CorvelWorkspaceToolbar::refresh()
{
    if (!m_model) {
        return;
    }
    CorvelNativeWorkspaceModel& model = *m_model;
    const QString name = CorvelToolbarMenus::projectName(model.projectURL());
    m_project->setTitle(name);
    m_project->setAccessibleName(QStringLiteral("Project actions for ") + name);

    const CorvelWorkspaceVersionControlState& git = model.git().state();
    // One test for the label, the texts and (when it opens) the menu.
    const bool repository = CorvelGitRules::hasGitRepository(model.projectURL());
    // Without a repository the button shrinks to its symbol, with an empty title and no dot, and
    // its menu offers only to create one.
    m_git->setBare(!repository);
    m_git->setSymbol(QStringLiteral("arrow.triangle.branch"));
    m_git->setTitle(repository ? git.gitBranch : QString());
    // The repository test comes first, so a status marked stale in a plain folder shows no dot. In
    // a repository, a stale status gives the gold dot even if no change is listed.
    m_git->setDot(repository && CorvelToolbarMenus::showsChangeDot(git) ? std::optional(m_ink.palette.gold)
                                                                        : std::nullopt);
    m_git->setToolTip(CorvelToolbarMenus::gitHelpText(repository, git.gitBranch));
    m_git->setAccessibleName(CorvelToolbarMenus::gitAccessibleName(repository, git.gitBranch));

    m_picker->setTitle(model.runs().toolbarRunConfigurationTitle());

    // One reading drives the symbol, colour, title and enabled state, so they cannot contradict
    // each other within a refresh.
    const bool active = model.activity().hasActiveExecution();
    m_run->setSymbol(active ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"));
    m_run->setColour(active ? CorvelRunColours::stopRed() : CorvelRunColours::runGreen());
    const QString runTitle = active ? QStringLiteral("Stop active execution") : QStringLiteral("Run active configuration");
    m_run->setTitle(runTitle);
    m_run->setAccessibleName(runTitle);
    // An active execution keeps the button enabled even when canRun() is false, or it could not be
    // stopped. Only with neither is it disabled, which is also when runOrStop does nothing.
    m_run->setEnabled(active || model.runs().canRun());
    m_debug->setEnabled(CorvelToolbarMenus::debugEnabled(model));
}

void CorvelWorkspaceToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_ink.palette.panel);
    // Drawn after the panel, which would cover it, on the bar's last row of pixels.
    painter.fillRect(QRect(0, height() - 1, width(), 1), CorvelWhite::at(CorvelWhite::hairline));
}

// Lists the symbols of the bar itself, with the chevron that the menu buttons draw on their own,
// but not those of the menus' rows. Add a name here when the constructor or refresh() starts to
// use a new one.
QStringList CorvelWorkspaceToolbar::symbolNames()
{
    return {QStringLiteral("folder"), QStringLiteral("chevron.down"), QStringLiteral("arrow.triangle.branch"),
            QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("play.fill"),
            QStringLiteral("stop.fill"), QStringLiteral("ladybug.fill"), QStringLiteral("gearshape")};
}

#include "moc_CorvelWorkspaceToolbar.cpp"
