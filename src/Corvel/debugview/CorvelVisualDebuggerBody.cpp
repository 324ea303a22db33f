/*
 * Shows a debug session as a split view, with call stack and variables on the left and console and
 * program input on the right. The session's signals drive everything: state, frame and variable
 * changes run refreshLists(), which fills two list models drawn by two delegates, while console
 * changes are gathered by scheduleConsole() and shown by showConsole(). Input goes back through
 * pickFrame() and sendProgramInput(). The body keeps no debug state beyond copies of what it
 * shows, and its slots check that the session still exists before using it.
 */
#include "CorvelVisualDebuggerBody.h"

#include "CorvelWorkspaceDebugger.h"

#include "CorvelPlainText.h"
#include "CorvelSymbols.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

using State = CorvelWorkspaceDebugSession::State;

constexpr qreal kHeaderPoints = 10.5;
constexpr qreal kCountPoints = 9.5;
constexpr qreal kFramePoints = 11;
constexpr qreal kLocationPoints = 9.5;
constexpr qreal kScopePoints = 9;
constexpr qreal kVariablePoints = 10.5;
constexpr qreal kConsolePoints = 11;
constexpr int kScopeWidth = 52;
constexpr int kPadding = 8;

// A frame row: the marker, the name over its place, at 34 points.
class FrameDelegate : public QStyledItemDelegate {
public:
    FrameDelegate(const CorvelInk& ink, QObject* parent) : QStyledItemDelegate(parent), m_ink(ink) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The height is the same for every frame, since name and location are each cut to one
        // line.
        return {200, CorvelVisualDebuggerBody::frameRowHeight};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view uses one painter for many rows, so font, pen and render hint must not leak into
        // the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect).adjusted(kPadding, 0, -kPadding, 0);
        // This is the frame the debugger has selected, not a selection of the view, which has
        // selection turned off.
        const bool selected = index.data(CorvelDebugFramesModel::SelectedRole).toBool();
        const qreal side = CorvelSymbols::side(kFramePoints);
        CorvelSymbols::paint(*painter, QRectF(row.left(), row.center().y() - side / 2, side, side),
                             selected ? QStringLiteral("arrow.right.circle.fill") : QStringLiteral("circle"),
                             kFramePoints,
                             selected ? m_ink.palette.gold : CorvelWhite::at(CorvelWhite::tertiary));
        const qreal left = row.left() + side + 6;
        // Clamped at zero because a very narrow row would otherwise give a negative width to the
        // text rectangles and the shortening.
        const qreal width = std::max<qreal>(row.right() - 2 - left, 0);
        const QFont nameFont = CorvelChromeFonts::system(kFramePoints);
        const QFont locationFont = CorvelChromeFonts::monospaced(kLocationPoints);
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF locationMetrics(locationFont);
        // Both lines and the 1 point gap between them are centred as one block: with line heights
        // 14 and 12 the block is 27 high and starts 13.5 above the middle of the row.
        const qreal height = nameMetrics.height() + 1 + locationMetrics.height();
        const qreal top = row.center().y() - height / 2;
        painter->setFont(nameFont);
        painter->setPen(CorvelWhite::at(CorvelWhite::primary));
        painter->drawText(QRectF(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
        painter->setFont(locationFont);
        painter->setPen(CorvelWhite::at(CorvelWhite::tertiary));
        // Cutting in the middle keeps the line number at the end of the text visible, as well as
        // the start of the file name.
        painter->drawText(
            QRectF(left, top + nameMetrics.height() + 1, width, locationMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            locationMetrics.elidedText(index.data(CorvelDebugFramesModel::LocationRole).toString(), Qt::ElideMiddle, width));
        painter->restore();
    }

private:
    CorvelInk m_ink;
};

// A variable row: scope, name, "=", the value (two lines at most), all on
// the first line's baseline.
class VariableDelegate : public QStyledItemDelegate {
public:
    VariableDelegate(const CorvelInk& ink, QObject* parent) : QStyledItemDelegate(parent), m_ink(ink) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Before the row has a width, the left pane's starting width of 380 stands in, so that
        // wrapping has something to measure against.
        const int width = option.rect.width() > 0 ? option.rect.width() : 380;
        const Geometry geometry = measure(index, width);
        // Rounded up so the last line is not clipped: two lines at a spacing of 13.2 need 3 + 26.4
        // + 3 = 32.4, which becomes 33.
        return {width, int(std::ceil(3 + geometry.valueLines * valueMetrics().lineSpacing() + 3))};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        // Painting and sizing share measure(), so for the same width the lines drawn are the lines
        // the height was reserved for.
        const Geometry geometry = measure(index, option.rect.width());
        const QFontMetricsF metrics = valueMetrics();
        // drawText() with a point takes the baseline, so fonts of different sizes line up when
        // they share this y.
        const qreal baseline = option.rect.top() + 3 + metrics.ascent();
        const qreal left = option.rect.left() + kPadding;
        const QFont scopeFont = CorvelChromeFonts::system(kScopePoints, QFont::DemiBold);
        painter->setFont(scopeFont);
        painter->setPen(CorvelWhite::at(CorvelWhite::tertiary));
        painter->drawText(QPointF(left, baseline),
                          QFontMetricsF(scopeFont).elidedText(index.data(CorvelDebugVariablesModel::ScopeRole).toString(),
                                                              Qt::ElideRight, kScopeWidth));
        painter->setFont(valueFont());
        painter->setPen(CorvelWhite::at(CorvelWhite::primary));
        // The positions in Geometry count from the row's left edge, so the row's own offset is
        // added when drawing.
        painter->drawText(QPointF(geometry.nameLeft + option.rect.left(), baseline), geometry.name);
        painter->setFont(CorvelChromeFonts::system(kVariablePoints));
        painter->setPen(CorvelWhite::at(CorvelWhite::tertiary));
        painter->drawText(QPointF(geometry.equalsLeft + option.rect.left(), baseline), QStringLiteral("="));
        painter->setPen(m_ink.palette.blue);
        painter->setFont(valueFont());
        // Each pass moves down one line spacing; the first value line lands on the same baseline
        // as the name.
        qreal y = option.rect.top() + 3;
        for (const QString& line : geometry.valueText) {
            painter->drawText(QPointF(geometry.valueLeft + option.rect.left(), y + metrics.ascent()), line);
            y += metrics.lineSpacing();
        }
        painter->restore();
    }

private:
    // The layout of one row for a given width, with x positions relative to the row. It is
    // computed anew for each call and not cached, so it cannot go stale when the pane is resized.
    struct Geometry {
        QString name;
        qreal nameLeft = 0;
        qreal equalsLeft = 0;
        qreal valueLeft = 0;
        QStringList valueText;  // one or two lines as drawn
        int valueLines = 1;
    };
    static QFont valueFont() { return CorvelChromeFonts::monospaced(kVariablePoints); }
    static QFontMetricsF valueMetrics() { return QFontMetricsF(valueFont()); }

    // Works from left to right, each column starting where the one before it ends. At width 380
    // the right limit is 370, the name starts at 8 + 52 + 6 = 66 and may take (370 - 66) / 2 =
    // 152. A name 40 wide puts "=" at 112; if that is 6 wide, the value starts at 124 and has 246
    // left.
    Geometry measure(const QModelIndex& index, int width) const
    {
        Geometry geometry;
        const QFontMetricsF metrics = valueMetrics();
        const qreal right = width - kPadding - 2;
        geometry.nameLeft = kPadding + kScopeWidth + 6;
        // The name gets at most half of the space after the scope, so a long one cannot push the
        // value out. The floor of 20 keeps the width positive in a narrow row.
        const qreal nameRoom = std::max<qreal>((right - geometry.nameLeft) / 2, 20);
        geometry.name = metrics.elidedText(index.data(CorvelDebugVariablesModel::NameRole).toString(), Qt::ElideRight,
                                           nameRoom);
        geometry.equalsLeft = geometry.nameLeft + metrics.horizontalAdvance(geometry.name) + 6;
        const QFont equalsFont = CorvelChromeFonts::system(kVariablePoints);
        geometry.valueLeft = geometry.equalsLeft + QFontMetricsF(equalsFont).horizontalAdvance(u'=') + 6;
        // The floor keeps the line width positive when the name and "=" use up the row.
        const qreal room = std::max<qreal>(right - geometry.valueLeft, 10);
        // The value wraps anywhere and keeps two lines, the second shortened.
        QString value = index.data(CorvelDebugVariablesModel::ValueRole).toString();
        // Drawing at a point does not break lines, so line feeds become spaces and the value wraps
        // as a single paragraph.
        value.replace(u'\n', u' ');
        QTextLayout layout(value, valueFont());
        QTextOption textOption;
        // Breaks between words where it can, and inside a word when a long run, such as a path,
        // has no other place to break.
        textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(textOption);
        layout.beginLayout();
        // Only the first line is laid out; its length tells where the rest begins. If no line can
        // be made, the whole value counts as the first line.
        QTextLine first = layout.createLine();
        int firstLength = value.size();
        if (first.isValid()) {
            first.setLineWidth(room);
            firstLength = first.textLength();
        }
        layout.endLayout();
        geometry.valueText.append(value.left(firstLength));
        // With 100 characters of which 40 fit, the first line takes 40 and the other 60 are
        // shortened to the same width. An empty value gives one empty line, so its row keeps the
        // height of one line.
        if (firstLength < value.size()) {
            geometry.valueText.append(metrics.elidedText(value.mid(firstLength), Qt::ElideRight, room));
        }
        geometry.valueLines = int(geometry.valueText.size());
        return geometry;
    }

    CorvelInk m_ink;
};

// Returned without a parent; the stacked widget it is added to takes ownership.
QLabel* placeholder(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    label->setFont(CorvelChromeFonts::system(kHeaderPoints));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::tertiary))));
    return label;
}

// The view takes ownership of neither model nor delegate, so the caller must give both a parent
// that outlives their use here.
QListView* listView(QAbstractItemModel* model, QAbstractItemDelegate* delegate, int spacing)
{
    auto* list = new QListView;
    list->setModel(model);
    list->setItemDelegate(delegate);
    list->setSpacing(0);
    list->setFrameShape(QFrame::NoFrame);
    // The highlighted frame comes from the model's SelectedRole; a selection kept by the view
    // could disagree with the debugger.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setFocusPolicy(Qt::NoFocus);
    list->setMouseTracking(true);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; padding: 3px 0px; }"
                                       "QListView::item { margin-bottom: %1px; }")
                            .arg(spacing));
    list->viewport()->setAutoFillBackground(false);
    return list;
}

}  // namespace

// ---- The list models -------------------------------------------------------

void CorvelDebugFramesModel::setFrames(const QList<CorvelDebugFrame>& frames, std::optional<qint64> selectedFrameID)
{
    // Several session signals lead here with the same data, so an unchanged list must not disturb
    // the view.
    if (frames == m_frames && selectedFrameID == m_selected) {
        return;
    }
    // When only the selection moves, the rows stay and are repainted; a reset would make the view
    // start over with its contents.
    if (frames == m_frames) {
        m_selected = selectedFrameID;
        if (!m_frames.isEmpty()) {
            // All rows are reported, which covers both the row that loses the mark and the one
            // that gains it. The emptiness check matters because the last row would be -1 without
            // frames.
            Q_EMIT dataChanged(index(0), index(int(m_frames.size()) - 1), {SelectedRole});
        }
        return;
    }
    beginResetModel();
    m_frames = frames;
    m_selected = selectedFrameID;
    endResetModel();
}

QString CorvelDebugFramesModel::locationText(const CorvelDebugFrame& frame)
{
    const QString file = frame.sourcePath ? QFileInfo(*frame.sourcePath).fileName() : QStringLiteral("Unknown source");
    return file + u':' + QString::number(frame.line);
}

int CorvelDebugFramesModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_frames.size());
}

QVariant CorvelDebugFramesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_frames.size()) {
        return {};
    }
    const CorvelDebugFrame& frame = m_frames.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return frame.name;
    case Qt::ToolTipRole:
        // Gives the full path, unlike the row itself, which shows the file name alone.
        return CorvelPlainText::toolTip(frame.name + QStringLiteral(" · ") + frame.sourcePath.value_or(
                                                                                 QStringLiteral("Unknown source")) +
                                        u':' + QString::number(frame.line));
    case LocationRole:
        return locationText(frame);
    case SelectedRole:
        // An empty optional equals no id, so without a selected frame no row is marked.
        return m_selected == frame.id;
    case FrameIDRole:
        return frame.id;
    default:
        return {};
    }
}

void CorvelDebugVariablesModel::setVariables(const QList<CorvelDebugVariable>& variables)
{
    // Equal variables return early, so a refresh caused by a state or frame change does not reset
    // the list.
    if (variables == m_variables) {
        return;
    }
    beginResetModel();
    m_variables = variables;
    endResetModel();
}

int CorvelDebugVariablesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_variables.size());
}

QVariant CorvelDebugVariablesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_variables.size()) {
        return {};
    }
    const CorvelDebugVariable& variable = m_variables.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return variable.name;
    // The accessible text joins name and value, so a screen reader gets both from one row.
    case Qt::AccessibleTextRole:
        return variable.name + QStringLiteral(" = ") + variable.value;
    case Qt::ToolTipRole:
        return CorvelPlainText::toolTip(variable.name + QStringLiteral(" = ") + variable.value);
    case ScopeRole:
        return variable.scope;
    case ValueRole:
        return variable.value;
    default:
        return {};
    }
}

// ---- The body ----------------------------------------------------------------

QString CorvelVisualDebuggerBody::callStackTitle(State state, bool hasFrames)
{
    // Frames still listed when execution is not paused are from an earlier stop: running with
    // three frames gives "Last Call Stack", while paused, or no frames at all, gives "Call Stack".
    return state != State::paused && hasFrames ? QStringLiteral("Last Call Stack") : QStringLiteral("Call Stack");
}

QString CorvelVisualDebuggerBody::variablesTitle(State state, bool hasVariables)
{
    // Follows the same rule as the call stack title, but judged by the variables alone, so one
    // title can say "Last" while the other does not.
    return state != State::paused && hasVariables ? QStringLiteral("Last Variables") : QStringLiteral("Variables");
}

// Builds the widgets first, then connects the session, then fills the view. refreshLists() writes
// to labels, stacks and models without checking them, so it must not run before they exist.
CorvelVisualDebuggerBody::CorvelVisualDebuggerBody(CorvelDebugSessionModel& debugger, const CorvelInk& ink,
                                                   QWidget* parent)
    : QWidget(parent), m_debugger(&debugger), m_ink(ink)
{
    setObjectName(QStringLiteral("visualDebuggerBody"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_split = new QSplitter(Qt::Horizontal);
    // Together with the minimum widths of 280 and 260, this stops either pane from being dragged
    // shut.
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);
    m_split->setStyleSheet(QStringLiteral("QSplitter::handle { background: %1; }")
                               .arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::hairline))));
    column->addWidget(m_split);

    auto* left = new QWidget;
    left->setMinimumWidth(280);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    m_framesModel = new CorvelDebugFramesModel(this);
    m_variablesModel = new CorvelDebugVariablesModel(this);
    // Models and delegates get the body as their parent, because the list views do not own them.
    m_frames = listView(m_framesModel, new FrameDelegate(ink, this), 1);
    m_frames->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_frames->setCursor(Qt::PointingHandCursor);
    m_variables = listView(m_variablesModel, new VariableDelegate(ink, this), 0);
    m_frameStack = new QStackedWidget;
    m_framesPlaceholder = placeholder(QStringLiteral("Stack frames appear when execution pauses."));
    // The first page added is the current one, so the placeholder shows until refreshLists() finds
    // rows.
    m_frameStack->addWidget(m_framesPlaceholder);
    m_frameStack->addWidget(m_frames);
    m_variableStack = new QStackedWidget;
    m_variablesPlaceholder = placeholder(QStringLiteral("Variables appear for the selected frame."));
    m_variableStack->addWidget(m_variablesPlaceholder);
    m_variableStack->addWidget(m_variables);
    leftColumn->addWidget(makeHeader(QStringLiteral("Call Stack"), true, &m_callStackTitle, &m_callStackCount));
    leftColumn->addWidget(m_frameStack, 1);
    leftColumn->addWidget(makeHeader(QStringLiteral("Variables"), true, &m_variablesTitle, &m_variablesCount));
    leftColumn->addWidget(m_variableStack, 1);

    auto* right = new QWidget;
    right->setMinimumWidth(260);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    rightColumn->addWidget(makeHeader(QStringLiteral("Debug Console"), false, nullptr, nullptr));
    m_console = new QPlainTextEdit;
    m_console->setReadOnly(true);
    // Otherwise the document would record an undo step for appended output that nobody can undo in
    // a read-only view.
    m_console->setUndoRedoEnabled(false);
    m_console->setFrameShape(QFrame::NoFrame);
    m_console->setFont(CorvelChromeFonts::monospaced(kConsolePoints));
    m_console->document()->setDocumentMargin(kPadding);
    m_console->setPlaceholderText(QStringLiteral("Program output and evaluated expressions appear here."));
    m_console->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette consolePalette = m_console->palette();
    // A transparent base lets the canvas colour filled in by paintEvent() show through.
    consolePalette.setColor(QPalette::Base, Qt::transparent);
    consolePalette.setColor(QPalette::Text, CorvelWhite::at(CorvelWhite::primary));
    consolePalette.setColor(QPalette::PlaceholderText, CorvelWhite::at(CorvelWhite::tertiary));
    m_console->setPalette(consolePalette);
    m_console->viewport()->setAutoFillBackground(false);
    rightColumn->addWidget(m_console, 1);
    m_programInput = new QLineEdit;
    m_programInput->setObjectName(QStringLiteral("programInput"));
    m_programInput->setAccessibleName(QStringLiteral("Program input"));
    m_programInput->setFont(CorvelChromeFonts::monospaced(kConsolePoints));
    m_programInput->setPlaceholderText(QStringLiteral("Input for the program; Return sends the line"));
    m_programInput->setFrame(false);
    m_programInput->setTextMargins(kPadding, 4, kPadding, 4);
    m_programInput->setPalette(consolePalette);
    m_programInput->setStyleSheet(QStringLiteral("QLineEdit { border-top: 1px solid %1; background: transparent; }")
                                      .arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::hairline))));
    rightColumn->addWidget(m_programInput);
    connect(m_programInput, &QLineEdit::returnPressed, this, &CorvelVisualDebuggerBody::sendProgramInput);

    m_split->addWidget(left);
    m_split->addWidget(right);
    m_split->setStretchFactor(0, 0);
    // Extra width goes to the console when the panel grows; the left pane keeps its size.
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({380, 600});

    connect(m_frames, &QListView::clicked, this, [this](const QModelIndex& index) { pickFrame(index.row()); });
    connect(&debugger, &CorvelDebugSessionModel::stateChanged, this, &CorvelVisualDebuggerBody::refreshProgramInput);
    refreshProgramInput();
    // The four signals share one slot because the titles depend on state and contents together.
    // The slot reads everything again, so the order in which they arrive does not matter.
    for (const auto signal : {&CorvelDebugSessionModel::stateChanged, &CorvelDebugSessionModel::framesChanged,
                              &CorvelDebugSessionModel::variablesChanged,
                              &CorvelDebugSessionModel::selectedFrameIDChanged}) {
        connect(&debugger, signal, this, &CorvelVisualDebuggerBody::refreshLists);
    }
    connect(&debugger, &CorvelDebugSessionModel::consoleOutputChanged, this, &CorvelVisualDebuggerBody::scheduleConsole);
    // Signals report only later changes, so a session that is already under way has to be read
    // once here.
    refreshLists();
    showConsole();
}

// titleLabel and countLabel receive the created labels for later updates, and either may be null.
// With counted false no count label is made and countLabel is left untouched.
QWidget* CorvelVisualDebuggerBody::makeHeader(const QString& title, bool counted, QLabel** titleLabel,
                                              QLabel** countLabel)
{
    auto* header = new QWidget;
    header->setFixedHeight(headerHeight);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setObjectName(QStringLiteral("debuggerSectionHeader"));
    // The id selector keeps the background and bottom line on the header itself, so child labels
    // do not inherit them.
    header->setStyleSheet(QStringLiteral("#debuggerSectionHeader { background: %1; border-bottom: 1px solid %2; }")
                              .arg(corvelStyleColour(m_ink.palette.panel),
                                   corvelStyleColour(CorvelWhite::at(CorvelWhite::hairline))));
    auto* row = new QHBoxLayout(header);
    // The bottom margin of 1 leaves room for the border line.
    row->setContentsMargins(kPadding, 0, kPadding, 1);
    row->setSpacing(5);
    auto* name = new QLabel(title);
    name->setTextFormat(Qt::PlainText);
    name->setFont(CorvelChromeFonts::system(kHeaderPoints, QFont::DemiBold));
    name->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                            .arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::secondary))));
    row->addWidget(name);
    if (titleLabel) {
        *titleLabel = name;
    }
    if (counted) {
        auto* count = new QLabel(QStringLiteral("0"));
        count->setTextFormat(Qt::PlainText);
        count->setFont(CorvelChromeFonts::monospaced(kCountPoints));
        count->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                                 .arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::tertiary))));
        row->addWidget(count);
        if (countLabel) {
            *countLabel = count;
        }
    }
    row->addStretch(1);
    return header;
}

// Brings lists, titles, counts and visible pages in line with the session in one pass. It can be
// called at any time and repeated at little cost, since the models ignore equal data.
void CorvelVisualDebuggerBody::refreshLists()
{
    if (!m_debugger) {
        return;
    }
    const State state = m_debugger->state();
    m_framesModel->setFrames(m_debugger->frames(), m_debugger->selectedFrameID());
    m_variablesModel->setVariables(m_debugger->variables());
    const qsizetype frameCount = m_debugger->frames().size();
    const qsizetype variableCount = m_debugger->variables().size();
    m_callStackTitle->setText(callStackTitle(state, frameCount > 0));
    m_variablesTitle->setText(variablesTitle(state, variableCount > 0));
    m_callStackCount->setText(QString::number(frameCount));
    m_variablesCount->setText(QString::number(variableCount));
    // The placeholder shows exactly when the list is empty; frames kept after a pause stay visible
    // under their "Last" title.
    m_frameStack->setCurrentWidget(frameCount > 0 ? static_cast<QWidget*>(m_frames) : m_framesPlaceholder);
    m_variableStack->setCurrentWidget(variableCount > 0 ? static_cast<QWidget*>(m_variables) : m_variablesPlaceholder);
}

void CorvelVisualDebuggerBody::pickFrame(int row)
{
    // Frames can be chosen only while paused, so clicks on a kept, older stack do nothing. The row
    // is checked against the session's present list, and an invalid index, whose row is -1, is
    // refused too.
    if (!m_debugger || m_debugger->state() != State::paused || row < 0 || row >= m_debugger->frames().size()) {
        return;
    }
    // The marker is not moved here; it follows when the session reports its selected frame and
    // refreshLists() runs.
    m_debugger->selectFrame(m_debugger->frames().at(row));
}

void CorvelVisualDebuggerBody::scheduleConsole()
{
    // A fast program changes the console many times a turn; the text is
    // set once, when the turn's events are done.
    if (m_consoleScheduled) {
        return;
    }
    // Set until showConsole() runs, so ten changes in one turn lead to one queued call, which
    // reads the newest text.
    m_consoleScheduled = true;
    // Queued on this object, so a pending call is dropped if the body is destroyed first.
    QMetaObject::invokeMethod(this, &CorvelVisualDebuggerBody::showConsole, Qt::QueuedConnection);
}

void CorvelVisualDebuggerBody::showConsole()
{
    // Cleared before the early returns; if it stayed set after one of them, no later change would
    // be scheduled.
    m_consoleScheduled = false;
    if (!m_debugger) {
        return;
    }
    const QString text = m_debugger->displayConsoleOutput();
    if (text == m_consoleShown) {
        return;
    }
    QScrollBar* bar = m_console->verticalScrollBar();
    // Must be read before the text changes, because new lines raise the maximum. At 100 of 100 the
    // view follows the output to the new end; a reader who scrolled up to 60 is not pulled down.
    const bool atEnd = bar->value() >= bar->maximum();
    // With "a\n" shown and "a\nb\n" arriving, only "b\n" is inserted. Text that no longer starts
    // with what is shown, for instance after being cleared, is replaced as a whole. The first
    // output also takes that path, since every string starts with an empty one.
    if (text.startsWith(m_consoleShown) && !m_consoleShown.isEmpty()) {
        // Only the new end is laid out.
        QTextCursor cursor(m_console->document());
        // This cursor is separate from the widget's own one, and the read-only setting stops the
        // user's edits, not edits made through it.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text.mid(m_consoleShown.size()));
    } else {
        m_console->setPlainText(text);
    }
    // Later calls compare against the session's text as kept here, which avoids reading the whole
    // document back.
    m_consoleShown = text;
    // Counts real changes to the display; calls that find the same text return before this.
    ++m_consoleUpdates;
    if (atEnd) {
        bar->setValue(bar->maximum());
    }
}

void CorvelVisualDebuggerBody::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Drawn by hand as the common background behind the transparent lists and console.
    painter.fillRect(rect(), m_ink.palette.canvas);
}


void CorvelVisualDebuggerBody::refreshProgramInput()
{
    using State = CorvelWorkspaceDebugSession::State;
    // Input needs the workspace's own kind of debugger. For another kind, or when the session is
    // gone, the cast gives null and the field stays disabled.
    const auto* workspace = dynamic_cast<const CorvelWorkspaceDebugger*>(m_debugger.data());
    // A session that no longer exists counts as idle, which turns the field off.
    const State state = m_debugger ? m_debugger->state() : State::idle;
    const bool live = state == State::starting || state == State::running || state == State::paused;
    m_programInput->setEnabled(workspace && live);
}

void CorvelVisualDebuggerBody::sendProgramInput()
{
    auto* workspace = dynamic_cast<CorvelWorkspaceDebugger*>(m_debugger.data());
    // The field is cleared only when the debugger accepts the line, so a refused one stays there
    // to be sent again. An empty line is passed on like any other, as a program may be waiting for
    // just Return.
    if (workspace && workspace->sendProgramInput(m_programInput->text())) {
        m_programInput->clear();
    }
}

#include "moc_CorvelVisualDebuggerBody.cpp"
