/*
 * Decides which buttons a results surface offers and keeps a narrow column of widgets in step with
 * them. Change signals from the model and its controllers lead to `refresh`, which asks the rules
 * for a new list of items and either updates the existing widgets or replaces them. A click runs
 * the item's action, which calls back into the model, and the resulting change signals bring the
 * column up to date. The widgets hold just the last items they were given; the state itself stays
 * in the model. Titles identify buttons between refreshes.
 */
#include "CorvelResultsGutter.h"

#include "CorvelCloudController.h"
#include "CorvelDebugController.h"
#include "CorvelExecutionActivity.h"
#include "CorvelGitController.h"
#include "CorvelHelperSetupController.h"
#include "CorvelHoverLabel.h"
#include "CorvelMarksController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelProjectSetupController.h"
#include "CorvelRunController.h"
#include "CorvelSymbols.h"
#include "CorvelTestingController.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace CorvelResultsGutterRules {

namespace {

using Model = CorvelNativeWorkspaceModel;
using Surface = CorvelResultsSurface;

// An action on the model, doing nothing once the model is gone.
std::function<void()> on(Model& model, std::function<void(Model&)> operation)
{
    // The pointer clears itself when the model is destroyed. Capturing the reference instead would
    // leave a button that outlives the model calling into freed memory.
    const QPointer<Model> weak(&model);
    return [weak, operation = std::move(operation)] {
        if (weak) {
            operation(*weak);
        }
    };
}

CorvelResultsGutterItem button(const char* symbol, const char* title, const QColor& tint, bool disabled,
                               std::function<void()> action)
{
    // The values follow the field order of CorvelResultsGutterItem, and the leading false marks a
    // button rather than a separator. Reordering the struct's fields means changing this line too.
    return {false, QString::fromLatin1(symbol), QString::fromLatin1(title), tint, disabled, std::move(action)};
}

CorvelResultsGutterItem softWrap(Model& model, bool wrapped, const CorvelInk& ink, bool runOutput)
{
    // `wrapped` settles only the look. The action reads the setting again when clicked, so two
    // quick clicks flip it twice even if the button has not been refreshed in between. The title
    // is the same in both states, which lets the button be updated in place.
    return button(wrapped ? "text.alignleft" : "text.append", "Soft wrap",
                  wrapped ? ink.palette.gold : CorvelWhite::at(CorvelWhite::secondary), false,
                  on(model, [runOutput](Model& m) {
                      if (runOutput) {
                          m.runs().setSoftWrapRunOutput(!m.runs().state().softWrapRunOutput);
                      } else {
                          // This setting is shared by the terminal and console surfaces, so
                          // switching it on one shows on the other. The run surface has its own.
                          m.runs().setSoftWrapOutput(!m.runs().state().softWrapOutput);
                      }
                  }));
}

CorvelResultsGutterItem scrollToEnd(Model& model)
{
    return button("arrow.down.to.line", "Scroll to end", CorvelWhite::at(CorvelWhite::secondary), false,
                  on(model, [](Model& m) { m.runs().scrollOutputToEnd(); }));
}

bool quitDebuggerEnabled(const Model& model)
{
    // Quitting depends on the debugger being active, not on it being stopped at a location as the
    // stepping buttons do.
    return model.debugging().isActive();
}

}  // namespace

bool isHelperOnly(CorvelResultsSurface surface)
{
    switch (surface.value()) {
    case Surface::debug:
    case Surface::profiler:
    case Surface::terminal:
    case Surface::console:
    case Surface::packages:
    case Surface::services:
    case Surface::gitLog:
        return true;
    // Run, tests, coverage, problems and ollama end up here. A surface added later also counts as
    // working without the helper until it is listed above.
    default:
        return false;
    }
}

bool needsHelper(CorvelResultsSurface surface, bool helperAvailable)
{
    // For example, terminal without a helper gives true, while run without a helper gives false.
    // Once the helper is available the answer is false for every surface.
    return !helperAvailable && isHelperOnly(surface);
}

// Enabled states and tints are fixed when the list is built, so it has to be built again after the
// state they depend on changes. The actions look up the model's controllers at the moment of the
// click. Keep titles unique within a surface and independent of state, since the column finds and
// matches buttons by them.
QList<CorvelResultsGutterItem> items(CorvelNativeWorkspaceModel& model, CorvelResultsSurface surface,
                                     const CorvelInk& ink)
{
    const QColor neutral = CorvelWhite::at(CorvelWhite::secondary);
    // This comes before the surface's own set, so the helper-only cases below are reached only
    // when the helper is available.
    if (needsHelper(surface, model.helper().helperAvailable)) {
        return {button("shippingbox.and.arrow.backward", "Install or configure Corvel Helper", ink.palette.blue, false,
                       on(model, [](Model& m) {
                           m.helperSetup().present();
                       }))};
    }
    const CorvelResultsGutterItem separator = CorvelResultsGutterItem::separator();
    const bool stopped = model.debugging().isStoppedAtLocation();
    const CorvelWorkspaceTestingState& testing = model.testing().state();
    // The outer lambda may capture by reference because it is used only inside this function. The
    // action it makes lives on in the item, so that one copies `which`.
    const auto clearSurface = [&](const char* title, Surface which) {
        return button("trash", title, neutral, false, on(model, [which](Model& m) { m.terminals().clearTerminalOutput(which); }));
    };
    const auto step = [&](const char* symbol, const char* title, const QColor& tint, const char* command) {
        // The command is copied into a string the action owns. Title and command can differ: "Step
        // over" sends "next" and "Step out" sends "return".
        const QString name = QString::fromLatin1(command);
        return button(symbol, title, tint, !stopped, on(model, [name](Model& m) { m.debugging().sendCommand(name); }));
    };
    switch (surface.value()) {
    case Surface::run:
        // Starting is blocked while the model reports an active execution, whereas Stop stays
        // enabled at all times. The trash button clears the run output through the run controller,
        // not through `clearSurface`, which goes to the terminal controller.
        return {button("play", "Run active configuration", startGreen, model.activity().hasActiveExecution(),
                       on(model, [](Model& m) { m.runs().runActiveConfiguration(); })),
                button("stop.fill", "Stop", stopRed, false, on(model, [](Model& m) { m.runs().stopRun(); })),
                button("trash", "Clear output", neutral, false, on(model, [](Model& m) { m.runs().clearRunOutput(); })),
                separator,
                softWrap(model, model.runs().state().softWrapRunOutput, ink, true),
                scrollToEnd(model)};
    case Surface::debug:
        // The first three buttons do not depend on the debugger's state. The four stepping buttons
        // are enabled only while it is stopped at a location.
        return {button("arrow.clockwise", "Start or restart debugger", neutral, false,
                       on(model, [](Model& m) { m.debugging().start(); })),
                button("circle.fill", "Toggle breakpoint at cursor", stopRed, false,
                       on(model, [](Model& m) { m.marks().toggleBreakpointAtCursor(); })),
                button("list.bullet.rectangle", "Show breakpoints", neutral, false,
                       on(model, [](Model& m) { m.marks().showBookmarksPanel(); })),
                separator,
                step("play", "Continue", startGreen, "continue"),
                step("arrow.down", "Step into", neutral, "step"),
                step("arrow.right", "Step over", neutral, "next"),
                step("arrow.uturn.up", "Step out", neutral, "return"),
                separator,
                button("stop.fill", "Quit debugger", stopRed, !quitDebuggerEnabled(model),
                       on(model, [](Model& m) { m.activity().stopActiveExecution(); })),
                clearSurface("Clear debugger output", Surface::debug)};
    case Surface::tests:
        return {button("play", "Run tests", startGreen, false,
                       on(model, [](Model& m) { m.testing().runProjectTests(); })),
                button("stop.fill", "Stop", stopRed, !testing.testsRunning, on(model, [](Model& m) { m.testing().stopTests(); }))};
    // The test file count is read on the click, not when the list is built: 0 files passes false,
    // 1 or more passes true.
    case Surface::coverage:
        return {button("play", "Run coverage", startGreen, false,
                       on(model, [](Model& m) { m.testing().runCoverage(m.tree().projectTestFileCount >= 1); })),
                button("stop.fill", "Stop", stopRed, false, on(model, [](Model& m) { m.testing().stopCoverage(); }))};
    case Surface::profiler:
        return {button("play", "Profile active configuration", startGreen, false,
                       on(model, [](Model& m) { m.testing().runProfiler(); })),
                button("stop.fill", "Stop", stopRed, !testing.profilerRunning,
                       on(model, [](Model& m) { m.testing().stopProfiler(); })),
                button("trash", "Clear profiler results", neutral, false,
                       on(model, [](Model& m) { m.testing().clearProfilerResults(); }))};
    case Surface::terminal:
        return {button("plus", "New session", neutral, false,
                       on(model, [](Model& m) { m.terminals().restartTerminalSession(Surface::terminal); })),
                button("bolt.slash", "Interrupt", neutral, false,
                       on(model, [](Model& m) { m.terminals().interruptTerminalSession(Surface::terminal); })),
                separator,
                softWrap(model, model.runs().state().softWrapOutput, ink, false),
                scrollToEnd(model)};
    // The session calls are the same as for the terminal, with the surface passed as an argument
    // to say which session is meant. Of these buttons, only Stop can be disabled, when no Python
    // console is running.
    case Surface::console:
        return {button("play", "Run active configuration in Python Console", startGreen, false,
                       on(model, [](Model& m) { m.terminals().runActiveConfigurationInPythonConsole(); })),
                button("arrow.clockwise", "Refresh variables", neutral, false,
                       on(model, [](Model& m) { m.terminals().refreshConsoleVariables(); })),
                button("plus", "New Python Console", neutral, false,
                       on(model, [](Model& m) { m.terminals().restartTerminalSession(Surface::console); })),
                button("bolt.slash", "Interrupt", neutral, false,
                       on(model, [](Model& m) { m.terminals().interruptTerminalSession(Surface::console); })),
                button("stop.fill", "Stop Python Console", stopRed, !model.activity().pythonConsoleIsRunning(),
                       on(model, [](Model& m) { m.terminals().stopPythonConsole(); })),
                clearSurface("Clear console output", Surface::console),
                separator,
                softWrap(model, model.runs().state().softWrapOutput, ink, false),
                scrollToEnd(model)};
    case Surface::problems:
        return {button("arrow.clockwise", "Reanalyse", neutral, false,
                       on(model, [](Model& m) { m.runProjectTask(CorvelProjectTask::analyze); }))};
    case Surface::services:
        return {button("arrow.clockwise", "Refresh Docker services", neutral, false,
                       on(model, [](Model& m) { m.cloud().connectDocker(); }))};
    case Surface::packages:
        // One click makes both requests, the project environment first and then the git status.
        return {button("arrow.clockwise", "Refresh", neutral, false, on(model, [](Model& m) {
                           m.projectSetup().refreshProjectEnvironment();
                           m.git().refreshGitStatus();
                       }))};
    case Surface::gitLog:
        return {button("arrow.clockwise", "Refresh history", neutral, false,
                       on(model, [](Model& m) { m.git().loadGitLog(); }))};
    // This surface has no actions, so the column shows just its hairline.
    case Surface::ollama:
        return {};
    }
    // Satisfies the compiler for a value outside the cases above. The switch has no default, so a
    // compiler that checks enum switches can point out a new surface that is not handled.
    return {};
}

}  // namespace CorvelResultsGutterRules

// ---- The button ------------------------------------------------------------

CorvelResultsGutterButton::CorvelResultsGutterButton(const CorvelInk& ink, QWidget* parent)
    : QAbstractButton(parent), m_ink(ink)
{
    setObjectName(QStringLiteral("gutterButton"));
    setFixedSize(sizeHint());
    // The button can be reached with Tab, but clicking it does not take keyboard focus from the
    // widget that has it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    // Created before anything else uses it, since `setItem`, `setInk` and painting use the tracker
    // without a null check. Its title is empty until the first `setItem`.
    m_hover = new CorvelHoverLabelTracker(this, CorvelHoverLabel::Placement::beside, QString(), ink);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Disabled buttons get no clicks; an action may replace this button.
        if (!m_item.isDisabled && m_item.action) {
            // Running a copy matters even when the button survives: the action can change the
            // model, and a refresh then calls `setItem` on this button, overwriting the stored
            // function while it is still running.
            const std::function<void()> action = m_item.action;
            action();
        }
    });
}

// Replaces the action along with the look, so a button kept across refreshes does not go on using
// an old one.
void CorvelResultsGutterButton::setItem(const CorvelResultsGutterItem& item)
{
    m_item = item;
    setEnabled(!item.isDisabled);
    setToolTip(item.title);
    setAccessibleName(item.title);
    m_hover->setTitle(item.title);
    update();
}

void CorvelResultsGutterButton::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    m_hover->setInk(ink);
    update();
}

QColor CorvelResultsGutterButton::foreground() const
{
    return m_item.isDisabled ? CorvelWhite::at(CorvelWhite::tertiary) : m_item.tint;
}

CorvelHoverLabel* CorvelResultsGutterButton::hoverLabel() const
{
    return m_hover->label();
}

bool CorvelResultsGutterButton::isHovering() const
{
    return m_hover->isHovering();
}

void CorvelResultsGutterButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill is drawn before the symbol so that the symbol stays on top.
    if (isHovering()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(path, CorvelWhite::at(CorvelWhite::hover));
    }
    CorvelSymbols::paint(painter, QRectF(rect()), m_item.symbol, 11, foreground(), QFont::Medium);
}

// ---- The column --------------------------------------------------------------

CorvelResultsGutter::CorvelResultsGutter(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                         CorvelResultsSurface surface, QWidget* parent)
    : QWidget(parent), m_model(&model), m_ink(ink), m_surface(surface)
{
    setObjectName(QStringLiteral("resultsGutter"));
    setFixedWidth(gutterWidth);
    m_column = new QVBoxLayout(this);
    // The right margin of 1 keeps the buttons off the hairline, which is painted in the last pixel
    // column, x = 29 of 30.
    m_column->setContentsMargins(0, 5, 1, 5);
    m_column->setSpacing(2);
    // The stretch pushes the buttons to the top and must stay the last item in the layout, because
    // `refresh` inserts just before it.
    m_column->addStretch(1);
    // Every slice a button's enabling or look reads.
    for (const auto signal : {&CorvelNativeWorkspaceModel::helperChanged,
                              &CorvelNativeWorkspaceModel::treeChanged}) {
        connect(&model, signal, this, &CorvelResultsGutter::refresh);
    }
    connect(&model.terminals(), &CorvelTerminalController::changed, this, &CorvelResultsGutter::refresh);
    connect(&model.runs(), &CorvelRunController::changed, this, &CorvelResultsGutter::refresh);
    connect(&model.testing(), &CorvelTestingController::changed, this, &CorvelResultsGutter::refresh);
    connect(&model.debugging(), &CorvelDebugController::changed, this, &CorvelResultsGutter::refresh);
    // The signals report later changes only, so the first set of buttons is built here. The layout
    // and its stretch have to exist by now.
    refresh();
}

void CorvelResultsGutter::setSurface(CorvelResultsSurface surface)
{
    // Setting the surface already shown costs nothing and leaves the widgets alone.
    if (surface != m_surface) {
        m_surface = surface;
        refresh();
    }
}

void CorvelResultsGutter::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    // Some tints, such as gold for active soft wrap, are picked from the ink when the items are
    // built. Passing the ink to the buttons alone would leave those tints old.
    refresh();
    update();
}

QList<CorvelResultsGutterButton*> CorvelResultsGutter::buttons() const
{
    QList<CorvelResultsGutterButton*> buttons;
    for (QWidget* entry : m_entries) {
        // Separators are plain widgets, so the cast gives null for them and they are skipped.
        if (auto* button = qobject_cast<CorvelResultsGutterButton*>(entry)) {
            buttons.append(button);
        }
    }
    return buttons;
}

// Returns null when the current surface has no button with this title. The pointer is good only
// until a refresh rebuilds the column.
CorvelResultsGutterButton* CorvelResultsGutter::button(const QString& title) const
{
    for (CorvelResultsGutterButton* button : buttons()) {
        if (button->item().title == title) {
            return button;
        }
    }
    return nullptr;
}

void CorvelResultsGutter::refresh()
{
    // Once the model is gone the last buttons remain, and their actions do nothing.
    if (!m_model) {
        return;
    }
    const QList<CorvelResultsGutterItem> items = CorvelResultsGutterRules::items(*m_model, m_surface, m_ink);
    // The same arrangement is changed in place (a hovered button keeps its
    // label); another one is built anew.
    bool sameShape = items.size() == m_entries.size();
    for (qsizetype i = 0; sameShape && i < items.size(); ++i) {
        const auto* button = qobject_cast<CorvelResultsGutterButton*>(m_entries.at(i));
        // A separator must meet a separator, and a button one with the same title. When the
        // debugger stops, the stepping buttons change only their enabling, so the widgets are
        // kept. Going from tests to coverage compares two buttons with two, but "Run tests" is not
        // "Run coverage", so the column is rebuilt.
        sameShape = items.at(i).isSeparator ? !button : button && button->item().title == items.at(i).title;
    }
    if (!sameShape) {
        for (QWidget* entry : std::as_const(m_entries)) {
            // Hiding frees the space at once, while deletion waits for the event loop. The refresh
            // may have been started by a click on one of these very buttons, and deleting it here
            // would destroy it while it is still handling that click.
            entry->hide();
            entry->deleteLater();
        }
        m_entries.clear();
        for (const CorvelResultsGutterItem& item : items) {
            QWidget* entry = nullptr;
            if (item.isSeparator) {
                // 16 × 1 in white at 0.085, 3 points clear above and below.
                entry = new QWidget(this);
                // The 7 points of height are 3 clear, 1 for the line and 3 clear. The widget only
                // reserves the space; the column's `paintEvent` draws the line.
                entry->setFixedSize(16, 7);
                entry->setObjectName(QStringLiteral("gutterSeparator"));
                entry->setAttribute(Qt::WA_TransparentForMouseEvents);
            } else {
                entry = new CorvelResultsGutterButton(m_ink, this);
            }
            // `count() - 1` is the position of the stretch, so each entry lands below the previous
            // one. Old widgets awaiting deletion still count: with 5 of them and the stretch, the
            // first new entry goes in at 5, after the hidden ones.
            m_column->insertWidget(m_column->count() - 1, entry, 0, Qt::AlignHCenter);
            m_entries.append(entry);
        }
    }
    // Both paths meet here: new buttons receive their first content and kept ones their new state.
    // Items and entries have equal length by now, so one index serves both.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (auto* button = qobject_cast<CorvelResultsGutterButton*>(m_entries.at(i))) {
            button->setInk(m_ink);
            button->setItem(items.at(i));
        }
    }
    // The separator lines belong to the column's own painting, so it has to be repainted when they
    // move.
    update();
}

void CorvelResultsGutter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(width() - 1, 0, 1, height()), CorvelWhite::at(CorvelWhite::hairline));
    // The separators' lines.
    for (QWidget* entry : m_entries) {
        // The object name set in `refresh` tells separators from buttons. On the run surface three
        // buttons come first, so the separator starts at 5 + 3 × (20 + 2) = 71 and its line is
        // drawn at 74.
        if (entry->objectName() == QLatin1String("gutterSeparator")) {
            const QRect frame = entry->geometry();
            painter.fillRect(QRect(frame.left(), frame.top() + 3, 16, 1), CorvelWhite::at(CorvelWhite::hairline));
        }
    }
}

#include "moc_CorvelResultsGutter.cpp"
