/*
 * Turns a snapshot of the workspace model into the texts, tooltips, colours and click actions of
 * the strip at the foot of a window, and paints that strip and its items. Data runs one way: read
 * or readEditor fills an Inputs, describe turns it into a Bar without looking at the model again,
 * and apply hands the Bar to the child widgets and keeps it in m_shown. The status and environment
 * buttons perform the action kept there, so a click matches the tooltip last applied. Most model
 * signals lead to a full refresh, while the editor's takes a shorter path that can end at the
 * caret item alone. Items cache the width and shaping of their text, so a caret move seldom lays
 * the bar out again.
 */
#include "CorvelNativeStatusBar.h"

#include "CorvelCardCorners.h"

#include "CorvelFileURL.h"
#include "CorvelHelperSetupController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectNeeds.h"
#include "CorvelProjectSetupController.h"
#include "CorvelProjectStore.h"
#include "CorvelRunController.h"
#include "CorvelSymbols.h"
#include "CorvelWorkspacePackageEnvironment.h"
#include "KoMacAppInfo.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace CorvelStatusBarRules {

namespace {

const QString kStatusDash = QStringLiteral("—");
// The spaces belong to the separator, so a middle dot without them inside a path does not split
// the status.
const QString kEnvironmentSeparator = QStringLiteral(" · ");

}  // namespace

// The first condition that holds wins: an action status hides a run, a run hides unsaved changes,
// and the helper's state shows only when none of them applies. describe tests the action status
// and the run in the same order for the tooltip and action, so the two have to change together.
QString statusText(const Inputs& inputs)
{
    if (inputs.editorActionStatus) {
        return *inputs.editorActionStatus;
    }
    if (inputs.isRunning) {
        // A run without a file name of its own borrows the selected one: with runningFileName
        // unset and main.py selected, this gives "Running main.py…".
        return QStringLiteral("Running ") + inputs.runningFileName.value_or(inputs.selectedFileDisplayName) +
               QStringLiteral("…");
    }
    if (inputs.isDirty) {
        return inputs.selectedFileDisplayName + QStringLiteral(" — modified");
    }
    return inputs.helperAvailable ? QStringLiteral("Corvel Helper is running")
                                  : QStringLiteral("Corvel Helper is not running");
}

QString environmentText(CorvelInterpreterMode mode, bool hasProjectVenvInterpreter, const QString& environmentStatus)
{
    // The embedded text is fixed here and environmentStatus is not consulted in this mode.
    if (mode == CorvelInterpreterMode::embedded) {
        return QStringLiteral("Embedded [3.11]");
    }
    // The same condition sets environmentWarning in describe, which turns this text gold; keep
    // both in step.
    if (mode == CorvelInterpreterMode::helperVirtualEnvironment && !hasProjectVenvInterpreter) {
        return QStringLiteral(".venv missing");
    }
    // A status of "Python 3.12.1 · /work/app/.venv" splits into two parts, loses the "Python "
    // prefix and comes out as ".venv [3.12.1]".
    const QStringList parts = environmentStatus.split(kEnvironmentSeparator);
    // Only a status of exactly two parts is shortened. One with no separator, or with a second one
    // inside its path, is shown whole.
    if (parts.size() != 2) {
        return environmentStatus;
    }
    QString version = parts.first();
    version.remove(QStringLiteral("Python "));
    return CorvelFileURL::lastPathComponent(QUrl::fromLocalFile(parts.last())) + QStringLiteral(" [") + version +
           QStringLiteral("]");
}

// The two values fall back independently: with no version and build 7, the title is "Corvel —" and
// the detail "Corvel — · build 7".
InfoItem version(const std::optional<QString>& version, const std::optional<QString>& build)
{
    const QString shown = version.value_or(kStatusDash);
    return {QStringLiteral("Corvel ") + shown,
            QStringLiteral("Corvel ") + shown + QStringLiteral(" · build ") + build.value_or(kStatusDash)};
}

// Both describe and the caret-only path of refreshEditor call this, so a caret move and a full
// refresh format the position alike.
InfoItem caret(const QelACEEditorStatus& editor)
{
    const QString line = QString::number(editor.line);
    const QString column = QString::number(editor.column);
    return {line + u':' + column, QStringLiteral("Cursor position · line ") + line + QStringLiteral(", column ") + column};
}

// Depends on its arguments alone, so equal inputs give an equal Bar; refreshEditor relies on this
// when it skips the call for unchanged inputs.
Bar describe(const Inputs& inputs, const std::optional<QString>& appVersion, const std::optional<QString>& appBuild)
{
    Bar bar;
    bar.status = statusText(inputs);
    if (inputs.editorActionStatus) {
        bar.statusTooltip = *inputs.editorActionStatus;
        bar.statusAction = StatusAction::nothing;
    } else if (inputs.isRunning) {
        bar.statusTooltip = QStringLiteral("Open Run results");
        bar.statusAction = StatusAction::dockRunSurface;
    } else {
        // Unsaved changes have no action of their own: the text then names the modified file while
        // the click still opens the helper.
        bar.statusTooltip = QStringLiteral("Open Corvel Helper");
        bar.statusAction = StatusAction::presentHelperSetup;
    }
    // The button is offered only while no results surface is open; an open one makes it redundant.
    bar.showsResultsButton = !inputs.resultsSurface.has_value();
    bar.version = version(appVersion, appBuild);
    bar.helperOn = inputs.helperAvailable;
    bar.helperText = inputs.helperAvailable ? QStringLiteral("Helper on") : QStringLiteral("Helper off");

    const QelACEEditorStatus& editor = inputs.editorStatus;
    bar.caret = caret(editor);
    bar.lineEnding = {editor.lineEnding, QStringLiteral("Line endings · ") + editor.lineEnding};
    // The encoding is a constant, not something read from the editor's status.
    bar.encoding = {QStringLiteral("UTF-8"), QStringLiteral("Document encoding · UTF-8")};
    const QString tabSize = QString::number(editor.tabSize);
    // A tab size of 4 reads "4 spaces" with the detail "Indentation · 4 spaces", or "4 tabs" with
    // the detail "Indentation · tab width 4".
    bar.indentation = editor.usesSpaces
                          ? InfoItem{tabSize + QStringLiteral(" spaces"), QStringLiteral("Indentation · ") + tabSize +
                                                                              QStringLiteral(" spaces")}
                          : InfoItem{tabSize + QStringLiteral(" tabs"),
                                     QStringLiteral("Indentation · tab width ") + tabSize};

    bar.environmentWarning =
        inputs.interpreterMode == CorvelInterpreterMode::helperVirtualEnvironment && !inputs.hasProjectVenvInterpreter;
    bar.environmentText = environmentText(inputs.interpreterMode, inputs.hasProjectVenvInterpreter,
                                          inputs.environmentStatus);
    bar.environmentEnabled = !inputs.environmentPreparing;
    // Preparation is tested before the warning because the .venv can still be missing while it is
    // being made. The disabled button and the empty action keep a click from starting the work a
    // second time.
    if (inputs.environmentPreparing) {
        bar.environmentTooltip = QStringLiteral("Preparing the project .venv");
        bar.environmentAction = EnvironmentAction::nothing;
    } else if (!bar.environmentWarning) {
        // Reached by the embedded mode, by a .venv whose interpreter is present, and by modes that
        // do not use the project's .venv.
        bar.environmentTooltip = QStringLiteral("Open project Interpreter settings");
        bar.environmentAction = EnvironmentAction::presentProjectSettings;
    } else if (inputs.helperAvailable) {
        // Preparing the .venv is offered only when the helper is available; otherwise the same
        // button leads to the helper's setup first.
        bar.environmentTooltip = QStringLiteral("Create the project .venv and install pytest, coverage, and editor tools");
        bar.environmentAction = EnvironmentAction::prepareProjectEnvironment;
    } else {
        bar.environmentTooltip = QStringLiteral("Set up Corvel Helper to create the project .venv");
        bar.environmentAction = EnvironmentAction::presentHelperSetup;
    }
    return bar;
}

// Fills only the fields that come from the editor slice and leaves the rest of the inputs as they
// were. A new editor value shown by the bar has to be read here, or a change of the editor alone
// would not reach the bar.
void readEditor(const CorvelNativeWorkspaceModel& model, Inputs& inputs)
{
    const CorvelWorkspaceEditorState& editor = model.editor();
    inputs.editorActionStatus = editor.editorActionStatus;
    inputs.isDirty = editor.isDirty;
    inputs.editorStatus = editor.editorStatus;
}

Inputs read(const CorvelNativeWorkspaceModel& model)
{
    Inputs inputs;
    // Shares readEditor with the short path, so both fill the editor's fields in the same way.
    readEditor(model, inputs);
    const CorvelWorkspaceRunState& run = model.runs().state();
    inputs.isRunning = run.isRunning;
    inputs.runningFileName = run.runningFileName;
    inputs.selectedFileDisplayName = model.selectedFileDisplayName();
    inputs.helperAvailable = model.helper().helperAvailable;
    inputs.resultsSurface = model.layout().resultsSurface;
    inputs.lastResultsSurface = model.layout().lastResultsSurface;
    const CorvelWorkspacePackageEnvironment::Picture environment = CorvelWorkspacePackageEnvironment::picture(model);
    inputs.environmentPreparing = environment.preparing;
    inputs.environmentStatus = environment.status;
    // The cast is needed to reach the store from a const model; only the interpreter mode is read
    // through it.
    auto& store = const_cast<CorvelNativeWorkspaceModel&>(model).projectStore();
    inputs.interpreterMode = store.project.interpreterMode;
    // Only the .venv mode asks the disk.
    inputs.hasProjectVenvInterpreter = inputs.interpreterMode == CorvelInterpreterMode::helperVirtualEnvironment &&
                                       model.needs().hasProjectVenvInterpreter();
    return inputs;
}

// One route to the helper's setup, shared by the status action, the environment action and the
// helper button.
void presentHelperSetup(CorvelNativeWorkspaceModel& model)
{
    model.helperSetup().present();
}

void perform(CorvelNativeWorkspaceModel& model, StatusAction action)
{
    // There is no default branch, so a compiler can warn when an action is added without a case.
    switch (action) {
    case StatusAction::nothing:
        break;
    case StatusAction::dockRunSurface:
        // Asks for the run surface by name, unlike the Results button, which brings back whichever
        // surface was used last.
        model.dockResultsSurface(CorvelResultsSurface::run);
        break;
    case StatusAction::presentHelperSetup:
        presentHelperSetup(model);
        break;
    }
}

void perform(CorvelNativeWorkspaceModel& model, EnvironmentAction action)
{
    switch (action) {
    case EnvironmentAction::nothing:
        break;
    case EnvironmentAction::presentProjectSettings:
        model.projectSetup().presentProjectSettings();
        break;
    case EnvironmentAction::prepareProjectEnvironment:
        model.projectSetup().prepareProjectEnvironment();
        break;
    case EnvironmentAction::presentHelperSetup:
        presentHelperSetup(model);
        break;
    }
}

}  // namespace CorvelStatusBarRules

namespace StatusRules = CorvelStatusBarRules;

namespace {

const QColor kHelperGreen = QColor(74, 222, 128);
// The dot is followed by a gap of 5, so it takes 11 pixels in all. sizeHint, shownText and
// paintEvent each add that gap themselves and have to agree on it.
constexpr int kStatusDotSide = 6;

}  // namespace

// ---- A text button ---------------------------------------------------------------

CorvelStatusItem::CorvelStatusItem(QWidget* parent) : QAbstractButton(parent)
{
    // A click on the bar must not take the keyboard focus away from the editor.
    setFocusPolicy(Qt::NoFocus);
    setFont(CorvelChromeFonts::system(10));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Defined here because the header only forward-declares QTextLayout, and the unique_ptr needs the
// complete type to delete it.
CorvelStatusItem::~CorvelStatusItem() = default;

// A cache of one entry, keyed by text and font. setText fills it and paintEvent finds it again as
// long as the shown text is not shortened; an elided text replaces it. The returned reference
// lasts only until a call with another text or font.
const QTextLayout& CorvelStatusItem::laidOut(const QString& text)
{
    const QFont current = font();
    if (m_layout && m_laidOutText == text && m_layoutFont == current) {
        return *m_layout;
    }
    // One line, as the text drawn on a single line shows a line break.
    QString line = text;
    // Each break is swapped for one space, so "a\nb" becomes "a b" and stays on the single line
    // that is created below. The cache key remains the text as given, so the comparison above
    // still matches.
    for (QChar& unit : line) {
        if (unit == u'\n' || unit == u'\r' || unit == QChar::LineSeparator) {
            unit = u' ';
        }
    }
    // Passing the widget as paint device makes the layout measure with the metrics of the screen
    // it is drawn on.
    m_layout = std::make_unique<QTextLayout>(line, current, this);
    m_layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    m_layout->setTextOption(option);
    m_layout->beginLayout();
    // Exactly one line is created, and callers read it as lineAt(0); without wrapping it holds the
    // whole text.
    m_layout->createLine();
    m_layout->endLayout();
    m_laidOutText = text;
    m_layoutFont = current;
    return *m_layout;
}

void CorvelStatusItem::setText(const QString& text)
{
    // An unchanged text costs no measuring, layout or repaint, so callers can set it on every
    // refresh.
    if (text == m_text) {
        return;
    }
    // The caret's text changes with every move but rarely its width: the
    // window is laid out again only when it does. The old text's width is
    // kept from when it was set, so a key measures one text.
    const bool sameFont = font() == m_textWidthFont;
    int width = qRound(laidOut(text).lineAt(0).horizontalAdvance());
    // A kept width means something only in the font it was measured in. If "11:9" took 24 pixels
    // and "5:1" takes 18, the width stays 24 and the item is only repainted.
    if (m_keepsWidestText && sameFont) {
        width = std::max(width, m_textWidth);
    }
    // A new font asks for layout even at an equal width, since the height may have changed.
    const bool resized = width != m_textWidth || !sameFont;
    m_text = text;
    m_textWidth = width;
    m_textWidthFont = font();
    if (resized) {
        updateGeometry();
    }
    update();
}

// Drops the widest width kept so far and measures the current text afresh, so the new text has to
// be set before the call. An item kept at 24 pixels that shows an 18 pixel text shrinks to 18.
void CorvelStatusItem::releaseKeptWidth()
{
    const int width = fontMetrics().horizontalAdvance(m_text);
    if (width != m_textWidth) {
        m_textWidth = width;
        m_textWidthFont = font();
        updateGeometry();
        update();
    }
}

void CorvelStatusItem::setColour(const QColor& colour)
{
    if (colour != m_colour) {
        m_colour = colour;
        update();
    }
}

void CorvelStatusItem::setFill(std::optional<QColor> fill)
{
    if (fill != m_fill) {
        m_fill = fill;
        // A fill brings its padding with it, so gaining or losing one changes the size as well as
        // the colour.
        updateGeometry();
        update();
    }
}

void CorvelStatusItem::setDot(std::optional<QColor> dot)
{
    if (dot != m_dot) {
        m_dot = dot;
        // The dot and its gap are part of the size hint, so a dot that appears or goes moves the
        // text.
        updateGeometry();
        update();
    }
}

void CorvelStatusItem::setSymbol(const QString& symbol, qreal points)
{
    m_symbol = symbol;
    m_symbolPoints = points;
    updateGeometry();
    update();
}

// Without a fill there is no margin, so a bare item is only as wide as its contents and the row's
// spacing alone separates it from its neighbours.
QMargins CorvelStatusItem::padding() const
{
    return m_fill ? QMargins(6, 2, 6, 2) : QMargins();
}

// Adds the same parts that shownText takes away again. A text of 40 with a dot and a fill gives 40
// + 11 + 12 + 1 = 64, the last pixel being spare room for rounding.
QSize CorvelStatusItem::sizeHint() const
{
    int width = fontMetrics().horizontalAdvance(m_text);
    // Reports the kept width rather than the text's own, or the layout would still shrink the item
    // for a narrower text.
    if (m_keepsWidestText && font() == m_textWidthFont) {
        width = std::max(width, m_textWidth);
    }
    if (m_dot) {
        width += kStatusDotSide + 5;
    }
    if (!m_symbol.isEmpty()) {
        width += int(std::ceil(CorvelSymbols::side(m_symbolPoints))) + 4;
    }
    const QMargins margins = padding();
    return QSize(width + margins.left() + margins.right() + 1, fontMetrics().height() + margins.top() + margins.bottom());
}

// An item that elides may be squeezed down to the width of three ellipses; one that does not elide
// refuses to go below its full size.
QSize CorvelStatusItem::minimumSizeHint() const
{
    if (m_elide == Qt::ElideNone) {
        return sizeHint();
    }
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, sizeHint().height());
}

QString CorvelStatusItem::shownText() const
{
    const QMargins margins = padding();
    int room = width() - margins.left() - margins.right();
    if (m_dot) {
        room -= kStatusDotSide + 5;
    }
    if (!m_symbol.isEmpty()) {
        room -= int(std::ceil(CorvelSymbols::side(m_symbolPoints))) + 4;
    }
    // The room turns negative when the item is narrower than its padding, dot and symbol, so it is
    // held at zero before eliding.
    return m_elide == Qt::ElideNone ? m_text : fontMetrics().elidedText(m_text, m_elide, std::max(room, 0));
}

void CorvelStatusItem::setOpaqueBackground(std::optional<QColor> background)
{
    if (background == m_background) {
        return;
    }
    m_background = background;
    // The attribute tells Qt that the item covers all its pixels, so nothing beneath is painted
    // for it. It may be set only together with a background, which paintEvent then fills in.
    setAttribute(Qt::WA_OpaquePaintEvent, m_background.has_value());
    update();
}

bool CorvelStatusItem::event(QEvent* event)
{
    // The base class goes first, so that on a polish event the attribute is put back after the
    // style has run.
    const bool handled = QAbstractButton::event(event);
    if (event->type() == QEvent::Polish) {
        // The style's polish clears it.
        setAttribute(Qt::WA_OpaquePaintEvent, m_background.has_value());
    }
    return handled;
}

void CorvelStatusItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the whole rectangle, corners included, as the opaque attribute promises; a pixel left
    // out would show stale content.
    if (m_background) {
        painter.fillRect(rect(), *m_background);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_fill);
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    const QMargins margins = padding();
    qreal x = margins.left();
    if (m_dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_dot);
        painter.drawEllipse(QRectF(x, (height() - kStatusDotSide) / 2.0, kStatusDotSide, kStatusDotSide));
        x += kStatusDotSide + 5;
    }
    if (!m_symbol.isEmpty()) {
        // Rounded up exactly as in sizeHint and shownText, so the text starts where the measured
        // room begins.
        const qreal side = std::ceil(CorvelSymbols::side(m_symbolPoints));
        CorvelSymbols::paint(painter, QRectF(x, 0, side, height()), m_symbol, m_symbolPoints, m_colour);
        x += side + 4;
    }
    // Placed and clipped as drawing the text centred in the room would.
    const QTextLayout& layout = laidOut(shownText());
    const QRectF room(x, 0, width() - x, height());
    const qreal lineHeight = QFontMetricsF(font(), this).height();
    const QPointF at(x, (height() - lineHeight) / 2);
    // Clipping is set only when the line is wider or taller than its room, which leaves the usual
    // repaint without it.
    if (!room.contains(QRectF(at, QSizeF(layout.lineAt(0).horizontalAdvance(), lineHeight)))) {
        painter.setClipRect(room, Qt::IntersectClip);
    }
    painter.setPen(m_colour);
    layout.draw(&painter, at);
}

// ---- The popover -------------------------------------------------------------------

CorvelStatusPopover::CorvelStatusPopover(const QString& text, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_ink(ink)
{
    setObjectName(QStringLiteral("statusPopover"));
    // Closing deletes the popover, and the button's QPointer then turns null by itself; toggle
    // relies on that to know whether one is open.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    m_label = new QLabel(text);
    // Plain text keeps markup characters in a detail from being read as rich text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setFont(CorvelChromeFonts::system(11));
    m_label->setMaximumWidth(maximumTextWidth);
    QPalette colours = m_label->palette();
    colours.setColor(QPalette::WindowText, CorvelWhite::at(CorvelWhite::primary));
    m_label->setPalette(colours);
    // A short text keeps its natural width; a long one wraps at 300.
    const int natural = m_label->fontMetrics().horizontalAdvance(text) + 1;
    // A text measuring 120 gets a label of 121, while one measuring 450 is held to 300 and wraps.
    m_label->setFixedWidth(std::min(natural, maximumTextWidth));
    layout->addWidget(m_label);
    // The popup takes its size from the label and its margins, and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CorvelStatusPopover::mousePressEvent(QMouseEvent* event)
{
    // A press on its own button closes it; the press must not reach the
    // button again and open it anew.
    if (!rect().contains(event->position().toPoint()) && m_anchor &&
        m_anchor->rect().contains(m_anchor->mapFromGlobal(event->globalPosition().toPoint()))) {
        // Qt would otherwise replay the press that closes a popup to the widget under it. Presses
        // elsewhere leave the attribute unset, so they still reach what they were aimed at.
        setAttribute(Qt::WA_NoMouseReplay);
    }
    // The base handler closes a popup when the press is outside it, so the replay has to be
    // settled before this call.
    QWidget::mousePressEvent(event);
}

void CorvelStatusPopover::showAbove(QWidget* anchor)
{
    m_anchor = anchor;
    // The position below is worked out from the popup's width and height, so its size has to be
    // settled first.
    adjustSize();
    const QPoint top = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
    // With the anchor's top centre at (500, 800) and a popup of 324 by 60, this gives (338, 736):
    // centred, with a gap of 4 above the button.
    QPoint at(top.x() - width() / 2, top.y() - height() - 4);
    if (const QScreen* screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        // std::clamp needs an upper bound that is not below the lower one. For a popup wider than
        // the screen, the inner maximum makes both equal to the left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
        at.setY(std::max(at.y(), room.top()));
    }
    move(at);
    show();
}

void CorvelStatusPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_ink.palette.panel);
    painter.setPen(QPen(CorvelWhite::at(CorvelWhite::hairline), 1));
    // Moving the outline in by half a pixel puts the one-pixel line on whole pixels inside the
    // edge.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---- An info button ---------------------------------------------------------------------

CorvelStatusInfoButton::CorvelStatusInfoButton(const CorvelInk& ink, QWidget* parent) : CorvelStatusItem(parent), m_ink(ink)
{
    connect(this, &QAbstractButton::clicked, this, &CorvelStatusInfoButton::toggle);
}

// Title and detail are compared separately, so a detail that changes under the same title still
// reaches the tooltip. A popover that is already open keeps the text it was made with.
void CorvelStatusInfoButton::setItem(const StatusRules::InfoItem& item)
{
    setText(item.title);
    if (item.detail != m_detail) {
        m_detail = item.detail;
        setToolTip(item.detail);
        setAccessibleDescription(item.detail);
    }
}

// The second click closes what the first one opened. A new popover is made each time, so it takes
// the detail and ink of that moment.
void CorvelStatusInfoButton::toggle()
{
    if (m_popover) {
        m_popover->close();
        return;
    }
    m_popover = new CorvelStatusPopover(m_detail, m_ink, this);
    m_popover->showAbove(this);
}

// ---- The bar -------------------------------------------------------------------------------

CorvelNativeStatusBar::CorvelNativeStatusBar(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_ink(ink)
    , m_appVersion(KoBundleInfo::releaseVersionNumber())
    , m_appBuild(KoBundleInfo::buildVersionNumber())
    , m_corners(std::make_shared<CorvelCardCorners>())
{
    setObjectName(QStringLiteral("statusBar"));
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(11);

    m_status = new CorvelStatusItem;
    m_status->setObjectName(QStringLiteral("statusButton"));
    m_status->setElideMode(Qt::ElideRight);
    // Ignoring the text's own width and taking the row's only stretch, the status gets whatever
    // the other items leave. A long message is then elided on the right instead of widening the
    // window.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The action is looked up in m_shown at the click, so it need not be connected again when the
    // status changes.
    connect(m_status, &QAbstractButton::clicked, this, [this] { StatusRules::perform(m_model, m_shown.statusAction); });
    row->addWidget(m_status, 1);
    // Widens the gap after the status from the row's 11 to 12 by adding 12 - 11 = 1.
    row->addSpacing(12 - row->spacing());

    m_results = new CorvelStatusItem;
    m_results->setObjectName(QStringLiteral("resultsButton"));
    m_results->setSymbol(QStringLiteral("chevron.up"), 9);
    m_results->setText(StatusRules::resultsTitle);
    m_results->setToolTip(StatusRules::resultsTooltip);
    // The last surface is read from the model at the click, not captured here.
    connect(m_results, &QAbstractButton::clicked, this,
            [this] { m_model.showResultsSurface(m_model.layout().lastResultsSurface); });
    row->addWidget(m_results);

    m_version = new CorvelStatusInfoButton(ink);
    m_version->setObjectName(QStringLiteral("versionButton"));
    row->addWidget(m_version);

    // The tooltip, accessible name and fill do not depend on the helper's state and are set once;
    // apply changes only the text and the dot.
    m_helper = new CorvelStatusItem;
    m_helper->setObjectName(QStringLiteral("helperButton"));
    m_helper->setFill(CorvelWhite::at(CorvelWhite::hover));
    m_helper->setToolTip(StatusRules::helperSetupTooltip);
    m_helper->setAccessibleName(StatusRules::helperSetupTooltip);
    connect(m_helper, &QAbstractButton::clicked, this, [this] { StatusRules::presentHelperSetup(m_model); });
    row->addWidget(m_helper);

    // Each member's address is paired with its object name, and the order of the pairs is the
    // order on the bar.
    for (auto [button, name] : {std::pair{&m_caret, "caretButton"}, std::pair{&m_lineEnding, "lineEndingButton"},
                                std::pair{&m_encoding, "encodingButton"}, std::pair{&m_indentation, "indentationButton"}}) {
        *button = new CorvelStatusInfoButton(ink);
        (*button)->setObjectName(QString::fromLatin1(name));
        row->addWidget(*button);
    }
    // The caret's text narrows and widens as it moves between lines of one
    // and two digits ("11:9", "5:1"): each change of width would lay out and
    // repaint the whole bar. It keeps its widest width within a file. It
    // stands inside the card, on its panel colour, and paints that itself:
    // its repaint at every move then paints neither the card nor the window
    // behind it.
    m_caret->setKeepsWidestText(true);
    m_caret->setOpaqueBackground(ink.palette.panel);

    m_environment = new CorvelStatusItem;
    m_environment->setObjectName(QStringLiteral("environmentButton"));
    // Eliding in the middle keeps both ends readable: the start of the environment's name and the
    // version in brackets.
    m_environment->setElideMode(Qt::ElideMiddle);
    connect(m_environment, &QAbstractButton::clicked, this,
            [this] { StatusRules::perform(m_model, m_shown.environmentAction); });
    row->addWidget(m_environment);

    // The editor slice changes with every caret move: only its own inputs
    // are read again then.
    connect(&m_model, &CorvelNativeWorkspaceModel::editorChanged, this, &CorvelNativeStatusBar::refreshEditor);
    for (auto changed : {&CorvelNativeWorkspaceModel::documentsChanged, &CorvelNativeWorkspaceModel::helperChanged, &CorvelNativeWorkspaceModel::layoutChanged,
                         &CorvelNativeWorkspaceModel::projectChanged}) {
        connect(&m_model, changed, this, &CorvelNativeStatusBar::refresh);
    }
    CorvelWorkspacePackageEnvironment::watch(m_model, this, [this] { refresh(); });
    // Run changes are announced by the run controller itself, so it is connected in addition to
    // the model's own signals.
    connect(&m_model.runs(), &CorvelRunController::changed, this, &CorvelNativeStatusBar::refresh);
    // Gives the items their first texts and m_shown its first actions before the bar can be
    // clicked.
    refresh();
}

void CorvelNativeStatusBar::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    for (CorvelStatusInfoButton* button : {m_version, m_caret, m_lineEnding, m_encoding, m_indentation}) {
        button->setInk(ink);
    }
    // The caret item paints its own copy of the panel colour, so it has to be told of a new one or
    // it would stand out against the card.
    m_caret->setOpaqueBackground(ink.palette.panel);
    // The environment item's gold comes from the ink, so the description is applied again; the
    // inputs have not changed and are not read anew.
    apply();
    update();
}

void CorvelNativeStatusBar::refresh()
{
    m_inputs = StatusRules::read(m_model);
    apply();
}

void CorvelNativeStatusBar::refreshEditor()
{
    // Each keystroke changes the editor slice two or three times (its
    // revision, the caret); the bar is described again only when what it
    // shows of the slice changed.
    const StatusRules::Inputs before = m_inputs;
    StatusRules::readEditor(m_model, m_inputs);
    if (m_inputs == before) {
        return;
    }
    // A caret move, the commonest change, is told to the caret's item alone.
    StatusRules::Inputs caretMoved = before;
    // The old inputs are given the new line and column and then compared with the new ones;
    // equality proves that nothing else changed. Moving from 11:9 to 12:1 passes, while a
    // keystroke that also sets isDirty fails and goes through apply.
    caretMoved.editorStatus.line = m_inputs.editorStatus.line;
    caretMoved.editorStatus.column = m_inputs.editorStatus.column;
    if (caretMoved == m_inputs) {
        // m_shown is updated along with the widget, so shown() keeps agreeing with what is on the
        // bar.
        m_shown.caret = StatusRules::caret(m_inputs.editorStatus);
        m_caret->setItem(m_shown.caret);
        return;
    }
    apply();
}

namespace {

// A tooltip set only when it changes: each set is an event.
void setTip(QWidget* widget, const QString& tip)
{
    if (widget->toolTip() != tip) {
        widget->setToolTip(tip);
    }
}

}  // namespace

// The one place where a whole Bar reaches the widgets. It works from m_inputs as it stands, so the
// inputs have to be read before it is called.
void CorvelNativeStatusBar::apply()
{
    StatusRules::Bar bar = StatusRules::describe(m_inputs, m_appVersion, m_appBuild);
    m_status->setText(bar.status);
    setTip(m_status, bar.statusTooltip);
    m_results->setVisible(bar.showsResultsButton);
    m_version->setItem(bar.version);
    m_helper->setText(bar.helperText);
    m_helper->setDot(bar.helperOn ? kHelperGreen : CorvelWhite::at(CorvelWhite::tertiary));
    m_caret->setItem(bar.caret);
    // Comes after the caret's new text is set, because the release measures the text the item now
    // holds. Another file starts with its own width instead of the widest one of the file before.
    if (m_inputs.selectedFileDisplayName != m_caretFile) {
        m_caretFile = m_inputs.selectedFileDisplayName;
        m_caret->releaseKeptWidth();
    }
    m_lineEnding->setItem(bar.lineEnding);
    m_encoding->setItem(bar.encoding);
    m_indentation->setItem(bar.indentation);
    m_environment->setText(bar.environmentText);
    const QColor gold = m_ink.palette.gold;
    m_environment->setColour(bar.environmentWarning ? gold : CorvelWhite::at(CorvelWhite::secondary));
    // The warning's fill also brings padding, so the item grows when the warning appears and
    // shrinks when it goes.
    m_environment->setFill(bar.environmentWarning ? std::optional<QColor>(corvelFaded(gold, 0.16)) : std::nullopt);
    m_environment->setEnabled(bar.environmentEnabled);
    setTip(m_environment, bar.environmentTooltip);
    // Moved last, since the lines above still read the local bar.
    m_shown = std::move(bar);
}

namespace {

// The bar's card: the panel colour inside its rounded rectangle, the
// hairline inside its edge.
void drawBar(QPainter& painter, const QRectF& bounds, const CorvelInk& ink)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(bounds, 9, 9);
    painter.fillPath(card, ink.palette.panel);
    painter.setPen(QPen(CorvelWhite::at(CorvelWhite::hairline), 1));
    painter.setBrush(Qt::NoBrush);
    // The outline is inset by half a pixel, so its radius drops from 9 to 8.5 to stay parallel to
    // the card's edge.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
}

}  // namespace

void CorvelNativeStatusBar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The caret's text changes at every key: its repaint under the item
    // draws whole pixels, the corners only when they are in it.
    m_corners->paint(painter, rect(), *event, m_ink, drawBar, m_ink.palette.panel, CorvelWhite::at(CorvelWhite::hairline));
}

#include "moc_CorvelNativeStatusBar.cpp"
