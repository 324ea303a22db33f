/*
 * Builds a debugger strip above a body widget and keeps both in step with the workspace model.
 * refresh() is the hub: the model's change notices and the setters for expression, bodies and ink
 * call it, and it reads the current state afresh, writes it to the wide and the compact copy of
 * the strip's widgets, then lets chooseArrangement() show the copy that fits. A resize takes only
 * that last step. Commands flow the other way, from buttons, menu and expression fields to the
 * model's controllers. The model is held by a weak pointer that turns null when the model is
 * destroyed.
 */
#include "CorvelDebugSurface.h"

#include "CorvelElidedLabel.h"
#include "CorvelExecutionActivity.h"
#include "CorvelMarksController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelSymbols.h"
#include "CorvelWidgetRetirement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One size for the strip's text, symbols and expression fields, so they stay in proportion.
constexpr qreal kStripPoints = 10.5;
constexpr int kStripSpacing = 8;

// Returns a button without a parent; the caller must put it in a layout, which then gives it one.
// For the evaluate buttons refresh() later replaces the whole style sheet, so a change to the
// sheet here has to be repeated there.
QToolButton* linkButton(const QString& title, const QString& tip, const QColor& colour)
{
    auto* button = new QToolButton;
    button->setText(title);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFont(CorvelChromeFonts::system(kStripPoints, QFont::Medium));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; padding: 0; }")
                              .arg(corvelStyleColour(colour)));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// The side is rounded up so that a fractional symbol is not clipped: 12.2 would give 13. The fixed
// square also keeps the row from shifting when the symbol changes.
QLabel* symbolLabel()
{
    auto* label = new QLabel;
    const int side = int(std::ceil(CorvelSymbols::side(kStripPoints)));
    label->setFixedSize(side, side);
    return label;
}

}  // namespace

CorvelDebugSurface::CorvelDebugSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_model(&model), m_ink(ink)
{
    m_column = new QVBoxLayout(this);
    // The dock gives the surface any width; the strip then chooses its
    // arrangement.
    m_column->setSizeConstraint(QLayout::SetNoConstraint);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_strip = new QWidget;
    m_strip->setObjectName(QStringLiteral("debuggerStrip"));
    m_strip->setFont(CorvelChromeFonts::system(kStripPoints, QFont::Medium));
    // The fixed vertical policy leaves the spare height to the body. The strip's height follows
    // the row set that is shown: 30 when wide, 2 × 28 = 56 when compact.
    m_strip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* strip = new QVBoxLayout(m_strip);
    strip->setSizeConstraint(QLayout::SetNoConstraint);
    strip->setContentsMargins(padding, 0, padding, 0);
    strip->setSpacing(0);

    // Wide: status group, a flexible space of at least 8, the expression bar.
    m_wide = new QWidget;
    m_wide->setFixedHeight(wideHeight);
    auto* wide = new QHBoxLayout(m_wide);
    wide->setContentsMargins(0, 0, 0, 0);
    wide->setSpacing(kStripSpacing);
    m_statusGroup = new QWidget;
    auto* group = new QHBoxLayout(m_statusGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(kStripSpacing);
    m_wideSymbol = symbolLabel();
    m_wideText = new CorvelElidedLabel;
    // The zero only fills the title until the first refresh() puts in the real count.
    m_breakpoints = linkButton(breakpointsTitle(0), QStringLiteral("Show breakpoints in Bookmarks"), m_ink.palette.blue);
    m_callStack = linkButton(QStringLiteral("Call stack"), QStringLiteral("Show the current call stack"), m_ink.palette.blue);
    m_locals = linkButton(QStringLiteral("Locals"), QStringLiteral("Evaluate locals() in the current frame"), m_ink.palette.blue);
    // The casts give the braced list a single element type; with a mix of label and button
    // pointers the loop would not compile.
    for (QWidget* item : {static_cast<QWidget*>(m_wideSymbol), static_cast<QWidget*>(m_wideText),
                          static_cast<QWidget*>(m_breakpoints), static_cast<QWidget*>(m_callStack),
                          static_cast<QWidget*>(m_locals)}) {
        group->addWidget(item, 0, Qt::AlignVCenter);
    }
    // Fixed in both directions, so the gap beside the group takes up spare width, not the group
    // itself.
    m_statusGroup->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    wide->addWidget(m_statusGroup, 0, Qt::AlignVCenter);
    // The flexible gap: at least the spacing, and all the room left.
    wide->addItem(new QSpacerItem(kStripSpacing, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_wideBar = makeExpressionBar(false, m_wide);
    strip->addWidget(m_wide);

    // Compact: the status and the actions menu, then the expression bar.
    m_compactRows = new QWidget;
    auto* rows = new QVBoxLayout(m_compactRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* first = new QWidget;
    first->setFixedHeight(compactRowHeight);
    auto* firstRow = new QHBoxLayout(first);
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->setSpacing(kStripSpacing);
    m_compactSymbol = symbolLabel();
    m_compactText = new CorvelElidedLabel;
    // Eliding in the middle keeps both the start of the status and its end, where the line number
    // of a paused location stands.
    m_compactText->setElideMode(Qt::ElideMiddle);
    m_actions = new QToolButton;
    m_actions->setAutoRaise(true);
    m_actions->setToolTip(QStringLiteral("Debugger actions"));
    m_actions->setPopupMode(QToolButton::InstantPopup);
    m_actions->setIcon(CorvelSymbols::icon(QStringLiteral("ellipsis.circle"), kStripPoints, m_ink.palette.blue,
                                           CorvelWhite::at(CorvelWhite::tertiary)));
    m_actions->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                            "QToolButton::menu-indicator { image: none; }"));
    m_actionsMenu = new QMenu(m_actions);
    m_actions->setMenu(m_actionsMenu);
    // The menu is filled each time it is about to open, so its breakpoint count and its items
    // match the debugger at that moment.
    connect(m_actionsMenu, &QMenu::aboutToShow, this, &CorvelDebugSurface::fillActionsMenu);
    firstRow->addWidget(m_compactSymbol, 0, Qt::AlignVCenter);
    firstRow->addWidget(m_compactText, 1, Qt::AlignVCenter);
    firstRow->addWidget(m_actions, 0, Qt::AlignVCenter);
    firstRow->addSpacing(4);
    rows->addWidget(first);
    auto* second = new QWidget;
    second->setFixedHeight(compactRowHeight);
    rows->addWidget(second);
    m_compactBar = makeExpressionBar(true, second);
    strip->addWidget(m_compactRows);
    m_column->addWidget(m_strip);

    connect(m_breakpoints, &QToolButton::clicked, this, [this] {
        if (m_model) {
            m_model->marks().showBookmarksPanel();
        }
    });
    // The handlers test the weak pointer because the surface can outlive the model. The compact
    // menu's entries click this button and the next, so a command changed here changes there too.
    connect(m_callStack, &QToolButton::clicked, this, [this] {
        if (m_model) {
            m_model->activity().sendDebugCommand(QStringLiteral("where"));
        }
    });
    connect(m_locals, &QToolButton::clicked, this, [this] {
        if (m_model) {
            m_model->activity().sendDebugCommand(QStringLiteral("p locals()"));
        }
    });

    // Must come after both arrangements are built: setBody() ends in refresh(), which writes to
    // every label, button and bar. The null argument installs an empty placeholder until a real
    // body is set.
    setBody(nullptr);
    connect(&model.marks(), &CorvelMarksController::changed, this, &CorvelDebugSurface::refresh);
    connect(&model.terminals(), &CorvelTerminalController::changed, this, &CorvelDebugSurface::refresh);
    model.activity().watchRuns(this, [this] { refresh(); });
    model.activity().watchDebugger(this, [this] { refresh(); });
    refresh();
    chooseArrangement();
}

// Makes one of the two copies of the field and its evaluate button. Both copies share the same
// slots, and setExpression() keeps their text equal, so a half-typed expression survives a change
// of arrangement.
CorvelDebugSurface::Bar CorvelDebugSurface::makeExpressionBar(bool compact, QWidget* parent)
{
    Bar bar;
    bar.field = new QLineEdit;
    bar.field->setPlaceholderText(QStringLiteral("Evaluate expression"));
    bar.field->setFont(CorvelChromeFonts::monospaced(kStripPoints));
    bar.field->setFixedHeight(22);
    bar.field->setMinimumWidth(100);
    // The wide field is held at 170, which makes the row's ideal width predictable. The compact
    // field stays free to stretch from its minimum of 100.
    if (!compact) {
        bar.field->setFixedWidth(fieldIdealWidth);
    }
    bar.field->setFrame(false);
    bar.field->setTextMargins(7, 0, 7, 0);
    bar.field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border-radius: 5px; color: %2; }")
                                 .arg(corvelStyleColour(m_ink.palette.panel),
                                      corvelStyleColour(CorvelWhite::at(CorvelWhite::primary))));
    bar.evaluate = linkButton(QStringLiteral("Evaluate"), QString(), m_ink.palette.blue);
    // textEdited reports only the user's typing, not setText(), so setExpression() can write to
    // the fields without being called again by them.
    connect(bar.field, &QLineEdit::textEdited, this, &CorvelDebugSurface::setExpression);
    connect(bar.field, &QLineEdit::returnPressed, this, &CorvelDebugSurface::evaluateExpression);
    connect(bar.evaluate, &QToolButton::clicked, this, &CorvelDebugSurface::evaluateExpression);
    // The wide row already has a horizontal layout, so the bar is appended after its gap. The
    // compact row arrives without one and gets it here.
    auto* layout = qobject_cast<QHBoxLayout*>(parent->layout());
    if (!layout) {
        layout = new QHBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(kStripSpacing);
    }
    layout->addWidget(bar.field, compact ? 1 : 0, Qt::AlignVCenter);
    layout->addWidget(bar.evaluate, 0, Qt::AlignVCenter);
    return bar;
}

QString CorvelDebugSurface::breakpointsTitle(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" breakpoints");
}

CorvelDebugSurface::Status CorvelDebugSurface::status(const CorvelNativeWorkspaceModel& model, const CorvelInk& ink)
{
    const std::optional<CorvelDebugLocation>& location = model.activity().debugLocation();
    Status status;
    status.symbol = location ? QStringLiteral("pause.circle.fill") : QStringLiteral("ant");
    status.symbolColour = location ? ink.palette.gold : CorvelWhite::at(CorvelWhite::secondary);
    if (const auto visual = model.activity().visualDebugSession()) {
        status.text = visual->status;
        status.textColour = visual->paused ? ink.palette.gold : CorvelWhite::at(CorvelWhite::secondary);
    } else if (!location) {
        status.text = QStringLiteral("Debugger ready");
        status.textColour = CorvelWhite::at(CorvelWhite::secondary);
    } else {
        status.text = QStringLiteral("Paused · ") + location->url.fileName() + QLatin1Char(':') +
                      QString::number(location->line);
        status.textColour = ink.palette.gold;
    }
    return status;
}

void CorvelDebugSurface::refresh()
{
    if (!m_model) {
        return;
    }
    const Status now = status(*m_model, m_ink);
    const QPixmap symbol = CorvelSymbols::pixmap(now.symbol, kStripPoints, now.symbolColour, QFont::Medium,
                                                 devicePixelRatioF());
    // Both copies are updated, the hidden one too, so a later resize can switch between them
    // without reading the model again.
    for (QLabel* label : {m_wideSymbol, m_compactSymbol}) {
        label->setPixmap(symbol);
        label->setAccessibleName(now.symbol);
    }
    for (CorvelElidedLabel* label : {m_wideText, m_compactText}) {
        label->setText(now.text);
        label->setColour(now.textColour);
    }
    // The wide status never truncates.
    m_wideText->setFixedWidth(m_wideText->fontMetrics().horizontalAdvance(now.text) + 1);
    m_breakpoints->setText(breakpointsTitle(m_model->marks().breakpoints().size()));
    // The call stack and locals buttons belong to the terminal debugger and are hidden during a
    // visual session. Hiding them narrows the wide row, which is why the arrangement is chosen
    // again at the end.
    const bool visual = m_model->activity().visualDebugSession().has_value();
    m_callStack->setVisible(!visual);
    m_locals->setVisible(!visual);
    // With a visual body set, the two bodies take turns in the same space and are not shown
    // together.
    if (m_visualBody) {
        m_visualBody->setVisible(visual);
        if (m_body) {
            m_body->setVisible(!visual);
        }
    }
    for (const Bar& bar : {m_wideBar, m_compactBar}) {
        const bool empty = m_expression.isEmpty();
        bar.evaluate->setEnabled(!empty);
        // The sheet names a fixed colour, which a disabled button would keep, so the dimmed look
        // has to be written into the sheet with each change.
        bar.evaluate->setStyleSheet(
            QStringLiteral("QToolButton { border: none; background: transparent; color: %1; padding: 0; }")
                .arg(corvelStyleColour(empty ? CorvelWhite::at(CorvelWhite::tertiary) : m_ink.palette.blue)));
    }
    // The group must take its new size before the arrangement is chosen, as the status text, the
    // count and the visible buttons may all have changed.
    m_statusGroup->adjustSize();
    chooseArrangement();
}

void CorvelDebugSurface::fillActionsMenu()
{
    m_actionsMenu->clear();
    const QStringList items = actionItems();
    m_actionsMenu->addAction(items.at(0), this, [this] {
        if (m_model) {
            m_model->marks().showBookmarksPanel();
        }
    });
    // actionItems() gives one item during a visual session and three otherwise, in this fixed
    // order, so the indexes here must follow any change there. click() needs the button enabled
    // but not visible, so it works while the wide row is hidden.
    if (items.size() > 1) {
        m_actionsMenu->addAction(items.at(1), m_callStack, &QToolButton::click);
        m_actionsMenu->addAction(items.at(2), m_locals, &QToolButton::click);
    }
}

QStringList CorvelDebugSurface::actionItems() const
{
    if (!m_model) {
        return {};
    }
    QStringList items{QStringLiteral("Show ") + breakpointsTitle(m_model->marks().breakpoints().size())};
    if (!m_model->activity().visualDebugSession()) {
        items << QStringLiteral("Call stack") << QStringLiteral("Locals");
    }
    return items;
}

// Takes text from typing and from callers alike. m_expression is the value that gets evaluated;
// the two fields only mirror it.
void CorvelDebugSurface::setExpression(const QString& text)
{
    m_expression = text;
    for (const Bar& bar : {m_wideBar, m_compactBar}) {
        // Skipping a field that already holds the text leaves the cursor of the one being typed in
        // where it is; setText() would move it to the end.
        if (bar.field->text() != text) {
            bar.field->setText(text);
        }
    }
    refresh();
}

// Sends the trimmed text as a print command, so "  x + 1 " becomes "p x + 1", then empties both
// fields, which also disables the buttons. Text of spaces alone sends nothing and stays in place.
void CorvelDebugSurface::evaluateExpression()
{
    const QString trimmed = m_expression.trimmed();
    if (trimmed.isEmpty() || !m_model) {
        return;
    }
    m_model->activity().sendDebugCommand(QStringLiteral("p ") + trimmed);
    setExpression(QString());
}

int CorvelDebugSurface::wideIdealWidth() const
{
    // The wide row's own measure: whatever it holds now (the pdb buttons
    // come and go), its spacing and the least flexible gap.
    return m_wide->sizeHint().width();
}

// The strip's side padding is taken off before comparing. For an ideal width of 500, a surface 520
// wide leaves exactly 500 and stays wide, while 519 leaves 499 and turns compact.
void CorvelDebugSurface::chooseArrangement()
{
    m_compact = width() - 2 * padding < wideIdealWidth();
    m_wide->setVisible(!m_compact);
    m_compactRows->setVisible(m_compact);
}

// This accessor and the two below return the copy in the current arrangement, so a pointer kept
// across a resize or refresh may refer to the hidden one.
QLineEdit* CorvelDebugSurface::expressionField() const
{
    return m_compact ? m_compactBar.field : m_wideBar.field;
}

QToolButton* CorvelDebugSurface::evaluateButton() const
{
    return m_compact ? m_compactBar.evaluate : m_wideBar.evaluate;
}

CorvelElidedLabel* CorvelDebugSurface::statusLabel() const
{
    return m_compact ? m_compactText : m_wideText;
}

// Null swaps in an empty widget, so the column keeps something to fill the space below the strip.
// Passing the current body again does not retire it.
void CorvelDebugSurface::setBody(QWidget* body)
{
    if (m_body && m_body != body) {
        corvelRetireWidget(m_body);
    }
    m_body = body ? body : new QWidget;
    m_column->addWidget(m_body, 1);
    refresh();
}

// Unlike setBody(), null here leaves no placeholder: the old visual body is retired and nothing
// takes its place.
void CorvelDebugSurface::setVisualBody(QWidget* body)
{
    if (m_visualBody && m_visualBody != body) {
        corvelRetireWidget(m_visualBody);
    }
    m_visualBody = body;
    if (body) {
        m_column->addWidget(body, 1);
    }
    refresh();
}

void CorvelDebugSurface::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    refresh();
    update();
}

// Width affects only the choice of arrangement, so the model is not read here.
void CorvelDebugSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    chooseArrangement();
}

void CorvelDebugSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect strip = m_strip->geometry();
    // bottom() is the strip's last pixel row, not the one after it: a strip 30 high at the top
    // gets its line at y = 29. The surface paints it beneath its child, so it shows through
    // because the strip fills no background of its own.
    painter.fillRect(QRect(strip.left(), strip.bottom(), strip.width(), 1), CorvelWhite::at(CorvelWhite::hairline));
}

#include "moc_CorvelDebugSurface.cpp"
