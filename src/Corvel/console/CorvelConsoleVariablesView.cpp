/*
 * Shows the console's variables as a list that can be filtered and searched, and lets a global be
 * given a new value by typing a Python expression. A terminal state change reaches refresh, then
 * refreshList, which puts the filtered variables into the list model; the delegate measures and
 * paints each row from the model's roles. The edit in progress is kept in the view as a variable
 * ID and a draft text, apart from the rows, so it outlives their replacement. syncEditor turns
 * that state into a line edit laid over the row, and runs again after changes to rows, scroll
 * position or size. A committed expression goes to the terminal controller; the view does not
 * alter its rows itself.
 */
#include "CorvelConsoleVariablesView.h"

#include "CorvelElidedLabel.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelSymbols.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kRowPadding = 10;
constexpr int kRowVertical = 7;
constexpr int kLineGap = 3;
constexpr int kValueLines = 3;
constexpr int kEditorHeight = 22;
constexpr int kPencil = 14;

QFont nameFont()
{
    return CorvelChromeFonts::monospaced(10.5, QFont::Medium);
}

QFont smallMono()
{
    return CorvelChromeFonts::monospaced(9.5);
}

// The value laid out in at most three lines of `width`.
QList<QString> valueLines(const QString& value, int width)
{
    QList<QString> lines;
    const QFontMetricsF metrics(smallMono());
    QTextLayout layout(value, smallMono());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A column narrower than the margins would make the width zero or negative, so it is held
        // at 1 or more.
        line.setLineWidth(std::max(1, width));
        // The third line is built from the whole remaining text, so that the ellipsis shows when
        // something was cut. A value that would wrap to five lines gives two wrapped lines and a
        // third that starts where line three does. simplified turns line breaks and runs of spaces
        // into single spaces, which keeps the rest on one line.
        if (lines.size() == kValueLines - 1) {
            lines.append(metrics.elidedText(value.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(value.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    // Callers can count on at least one line, so a row keeps the height of one value line whatever
    // the value is.
    if (lines.isEmpty()) {
        lines.append(QString());
    }
    return lines;
}

// Rounded up to whole pixels. The row's height, its painting and the editor's position are all
// worked out from this, so they have to share it.
int titleHeight()
{
    return int(std::ceil(QFontMetricsF(nameFont()).height()));
}

int valueLineHeight()
{
    return int(std::ceil(QFontMetricsF(smallMono()).height()));
}

// Measures and paints a row. The two static frames are also used by the view, to place the editor
// and to test clicks on the pencil, so what is drawn and what reacts stay in step.
class VariableDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The part of a row below its title. For a row at y 0, 240 wide and 44 high, with a title
    // height of 14, the top is 7 + 14 + 3 = 24, the left is 10, the width 220 and the height 43 -
    // 7 - 24 + 1 = 13.
    static QRect valueArea(const QRect& row)
    {
        const int top = row.top() + kRowVertical + titleHeight() + kLineGap;
        return QRect(row.left() + kRowPadding, top, row.width() - 2 * kRowPadding, row.bottom() - kRowVertical - top + 1);
    }
    // A square at the top right of the value area. With a value area from x 10 to 229, the left
    // edge is 229 - 14 + 1 = 216.
    static QRect pencilFrame(const QRect& row)
    {
        const QRect value = valueArea(row);
        return QRect(value.right() - kPencil + 1, value.top(), kPencil, kPencil);
    }

    // The height is the sum of padding, title, gap, body, padding and one pixel for the line
    // below. With a title height of 14 and one value line of 12 that is 7 + 14 + 3 + 12 + 7 + 1 =
    // 44; while the row is edited its body is the editor's 22, which makes 54.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto variable = index.data(CorvelConsoleVariablesModel::VariableRole).value<CorvelConsoleVariable>();
        const bool editing = index.data(CorvelConsoleVariablesModel::EditingRole).toBool();
        // 240 is used when the option carries no width yet.
        const int width = option.rect.width() > 0 ? option.rect.width() : 240;
        // The wrapping width must equal the one paint uses, or the number of lines measured and
        // drawn would differ. A row 240 wide gives 240 - 20 - 14 - 5 = 201 in both places.
        const int lines = int(valueLines(variable.value, width - 2 * kRowPadding - kPencil - 5).size());
        const int body = editing ? kEditorHeight : lines * valueLineHeight();
        return QSize(width, kRowVertical + titleHeight() + kLineGap + body + kRowVertical + 1);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto variable = index.data(CorvelConsoleVariablesModel::VariableRole).value<CorvelConsoleVariable>();
        const bool editing = index.data(CorvelConsoleVariablesModel::EditingRole).toBool();
        const bool editable = index.data(CorvelConsoleVariablesModel::EditableRole).toBool();
        const QRect row = option.rect;
        painter->save();
        const QRect title(row.left() + kRowPadding, row.top() + kRowVertical, row.width() - 2 * kRowPadding, titleHeight());
        const QString detail = variable.scopeOrGlobal() + QStringLiteral(" · ") + variable.type;
        painter->setFont(smallMono());
        const QFontMetrics detailMetrics = painter->fontMetrics();
        // Scope and type may take up to half the title, and the name gets what is left less 10. In
        // a title 220 wide, a detail that needs 62 leaves the name 148; one that needs 302 is cut
        // to 110 and leaves 100.
        const int detailWidth = std::min(detailMetrics.horizontalAdvance(detail) + 2, title.width() / 2);
        painter->setPen(CorvelWhite::at(CorvelWhite::secondary));
        painter->drawText(QRect(title.right() - detailWidth + 1, title.top(), detailWidth, title.height()),
                          Qt::AlignRight | Qt::AlignVCenter, detailMetrics.elidedText(detail, Qt::ElideRight, detailWidth));
        painter->setFont(nameFont());
        const int nameWidth = std::max(0, title.width() - detailWidth - 6 - 4);
        painter->setPen(CorvelWhite::at(CorvelWhite::primary));
        painter->drawText(QRect(title.left(), title.top(), nameWidth, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(variable.name, Qt::ElideRight, nameWidth));
        // The editor lies over this area during an edit, so the value and the pencil are left out
        // and cannot show around it.
        if (!editing) {
            const QRect value = valueArea(row);
            painter->setFont(smallMono());
            int y = value.top();
            for (const QString& line : valueLines(variable.value, value.width() - kPencil - 5)) {
                painter->drawText(QRect(value.left(), y, value.width() - kPencil - 5, valueLineHeight()),
                                  Qt::AlignLeft | Qt::AlignVCenter, line);
                y += valueLineHeight();
            }
            if (editable) {
                CorvelSymbols::paint(*painter, pencilFrame(row), QStringLiteral("pencil"), 9,
                                     CorvelWhite::at(CorvelWhite::secondary));
            }
        }
        painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), CorvelWhite::at(CorvelWhite::hairline));
        painter->restore();
    }
};

QToolButton* symbolButton(const QString& symbol, int side, const QString& tip)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setFixedSize(side, side);
    button->setIcon(CorvelSymbols::icon(symbol, 10, CorvelWhite::at(CorvelWhite::secondary),
                                        CorvelWhite::at(CorvelWhite::tertiary)));
    button->setToolTip(tip);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

}  // namespace

Q_DECLARE_METATYPE(CorvelConsoleVariable)

// ---- The list model ------------------------------------------------------

int CorvelConsoleVariablesModel::rowCount(const QModelIndex& parent) const
{
    // The model is a flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CorvelConsoleVariablesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const CorvelConsoleVariable& variable = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return variable.name + QStringLiteral(" = ") + variable.value;
    case Qt::ToolTipRole:
        return variable.value;
    case VariableRole:
        return QVariant::fromValue(variable);
    // With no edit in progress the ID is unset and equals no row's ID, so this is false for every
    // row.
    case EditingRole:
        return m_editingID == variable.id();
    // Both conditions are needed: the view switches the offer off while code runs, and a variable
    // must itself be an editable global.
    case EditableRole:
        return m_offersEditing && variable.isEditableGlobal();
    default:
        return {};
    }
}

Qt::ItemFlags CorvelConsoleVariablesModel::flags(const QModelIndex& index) const
{
    // Qt::ItemIsEditable is left out, so the list opens no editor of its own on a double click;
    // the view's beginEditing handles that.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Terminal changes that leave the variables alone end at the comparison, which spares the list a
// full reset. The editing ID is not touched by a reset, so a variable that is still listed, or
// comes back later, is found again by its ID.
void CorvelConsoleVariablesModel::setRows(const QList<CorvelConsoleVariable>& rows, bool offersEditing)
{
    if (rows == m_rows && offersEditing == m_offersEditing) {
        return;
    }
    beginResetModel();
    m_rows = rows;
    m_offersEditing = offersEditing;
    endResetModel();
}

// Both the row that loses the editor and the one that gains it are announced, since each switches
// between value and editor. An ID that is not listed gives -1 and is passed over. The early return
// matters because syncEditor calls this on every scroll step and resize.
void CorvelConsoleVariablesModel::setEditingID(const std::optional<QString>& id)
{
    if (id == m_editingID) {
        return;
    }
    const int before = m_editingID ? rowOf(*m_editingID) : -1;
    m_editingID = id;
    const int after = id ? rowOf(*id) : -1;
    for (const int row : {before, after}) {
        if (row >= 0) {
            Q_EMIT dataChanged(index(row), index(row));
        }
    }
    // Row heights change with the editor.
    Q_EMIT layoutChanged();
}

// The first row with this ID, or -1. Row numbers shift when the rows are replaced, so the view
// keeps the ID and asks for the row when it needs one.
int CorvelConsoleVariablesModel::rowOf(const QString& id) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).id() == id) {
            return row;
        }
    }
    return -1;
}

// ---- Filters ------------------------------------------------------------

QString CorvelConsoleVariablesView::title(VariableFilter filter)
{
    switch (filter) {
    case VariableFilter::all:
        return QStringLiteral("All");
    case VariableFilter::locals:
        return QStringLiteral("Locals");
    case VariableFilter::globals:
        return QStringLiteral("Globals");
    case VariableFilter::values:
        return QStringLiteral("Values");
    case VariableFilter::functions:
        return QStringLiteral("Functions");
    }
    return {};
}

QList<CorvelConsoleVariablesView::VariableFilter> CorvelConsoleVariablesView::filters()
{
    return {VariableFilter::all, VariableFilter::locals, VariableFilter::globals, VariableFilter::values,
            VariableFilter::functions};
}

// The match is exact, case included: "Locals" gives the filter, "locals" gives none.
std::optional<CorvelConsoleVariablesView::VariableFilter> CorvelConsoleVariablesView::filterFromRawValue(const QString& raw)
{
    for (const VariableFilter filter : filters()) {
        if (title(filter) == raw) {
            return filter;
        }
    }
    return std::nullopt;
}

// The groups are not simple opposites. A global module is kept by all and globals but not by
// values, while locals leaves types and modules out. A function is kept by all and functions
// alone, whatever its scope.
bool CorvelConsoleVariablesView::keeps(VariableFilter filter, const CorvelConsoleVariable& variable)
{
    switch (filter) {
    case VariableFilter::all:
        return true;
    case VariableFilter::locals:
        return variable.isLocal() && !variable.isFunction() && !variable.isTypeOrModule();
    case VariableFilter::globals:
        return !variable.isLocal() && !variable.isFunction();
    case VariableFilter::values:
        return !variable.isFunction() && !variable.isTypeOrModule();
    case VariableFilter::functions:
        return variable.isFunction();
    }
    return false;
}

QList<CorvelConsoleVariable> CorvelConsoleVariablesView::filteredVariables(const QList<CorvelConsoleVariable>& variables,
                                                                           VariableFilter filter, const QString& searchText)
{
    // Spaces around the search text are ignored, and a blank text drops no variable. Otherwise a
    // match in name, type, value or scope is enough, without regard to case: "INT" keeps a
    // variable of type int. The order of the input is preserved.
    const QString search = searchText.trimmed();
    QList<CorvelConsoleVariable> kept;
    for (const CorvelConsoleVariable& variable : variables) {
        if (!keeps(filter, variable)) {
            continue;
        }
        if (!search.isEmpty() && !variable.name.contains(search, Qt::CaseInsensitive) &&
            !variable.type.contains(search, Qt::CaseInsensitive) && !variable.value.contains(search, Qt::CaseInsensitive) &&
            !variable.scopeOrGlobal().contains(search, Qt::CaseInsensitive)) {
            continue;
        }
        kept.append(variable);
    }
    return kept;
}

QString CorvelConsoleVariablesView::emptyMessage(VariableFilter filter, const QString& searchText)
{
    // A search that is not blank takes precedence over the filter in the message. Without one, the
    // functions filter gives "No functions to show."
    if (!searchText.trimmed().isEmpty()) {
        return QStringLiteral("No variables match this search.");
    }
    return QStringLiteral("No ") + title(filter).toLower() + QStringLiteral(" to show.");
}

// ---- The view -------------------------------------------------------------

CorvelConsoleVariablesView::CorvelConsoleVariablesView(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                                       QWidget* parent)
    : QWidget(parent), m_model(&model), m_ink(ink)
{
    auto* column = new QVBoxLayout(this);
    // The console layout gives the column its width, down to 240 points.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: symbol, "Variables", refresh.
    m_header = new QWidget;
    m_header->setFixedHeight(30);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(10, 0, 10, 0);
    header->setSpacing(6);
    auto* symbol = new QLabel;
    symbol->setObjectName(QStringLiteral("variablesSymbol"));
    symbol->setPixmap(CorvelSymbols::pixmap(QStringLiteral("list.bullet.rectangle"), 11, m_ink.palette.gold,
                                            QFont::Normal, devicePixelRatioF()));
    auto* heading = new QLabel(QStringLiteral("Variables"));
    heading->setFont(CorvelChromeFonts::system(11, QFont::DemiBold));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::primary))));
    m_refresh = symbolButton(QStringLiteral("arrow.clockwise"), 20, QStringLiteral("Refresh variables"));
    header->addWidget(symbol);
    header->addWidget(heading);
    header->addStretch(1);
    header->addWidget(m_refresh);
    column->addWidget(m_header);

    m_status = new CorvelElidedLabel;
    m_status->setFont(CorvelChromeFonts::system(9.5));
    m_status->setColour(CorvelWhite::at(CorvelWhite::secondary));
    auto* statusLine = new QWidget;
    auto* statusMargins = new QVBoxLayout(statusLine);
    statusMargins->setContentsMargins(10, 7, 10, 7);
    statusMargins->addWidget(m_status);
    column->addWidget(statusLine);

    m_variablesSection = new QWidget;
    auto* section = new QVBoxLayout(m_variablesSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(0);

    // The filter picker: one segment per filter.
    m_picker = new QWidget;
    m_picker->setAccessibleName(QStringLiteral("Variable filter"));
    auto* picker = new QHBoxLayout(m_picker);
    picker->setContentsMargins(8, 0, 8, 7);
    picker->setSpacing(0);
    m_filterButtons = new QButtonGroup(this);
    m_filterButtons->setExclusive(true);
    for (const VariableFilter filter : filters()) {
        auto* button = new QToolButton;
        button->setText(title(filter));
        button->setCheckable(true);
        button->setFont(CorvelChromeFonts::system(9.5));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; padding: 2px 0; }"
                           "QToolButton:checked { color: %4; background: %5; }")
                .arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::secondary)), corvelStyleColour(m_ink.palette.canvas),
                     corvelStyleColour(CorvelWhite::at(CorvelWhite::hairline)),
                     corvelStyleColour(CorvelWhite::at(CorvelWhite::primary)),
                     corvelStyleColour(CorvelWhite::at(CorvelWhite::divider))));
        // The button's ID is the filter's number. The click handler casts it back, and setFilter
        // and filterButton find the button by it.
        m_filterButtons->addButton(button, int(filter));
        picker->addWidget(button);
    }
    m_filterButtons->button(int(m_filter))->setChecked(true);
    // idClicked comes from a user's click and not from setChecked, so setFilter can check the
    // button without calling itself again.
    connect(m_filterButtons, &QButtonGroup::idClicked, this, [this](int id) { setFilter(VariableFilter(id)); });
    section->addWidget(m_picker);

    // The search field.
    m_searchRow = new QWidget;
    m_searchRow->setObjectName(QStringLiteral("variablesSearch"));
    m_searchRow->setFixedHeight(25);
    auto* search = new QHBoxLayout(m_searchRow);
    search->setContentsMargins(8, 0, 8, 0);
    search->setSpacing(6);
    auto* glass = new QLabel;
    glass->setPixmap(CorvelSymbols::pixmap(QStringLiteral("magnifyingglass"), 10, CorvelWhite::at(CorvelWhite::secondary),
                                           QFont::Normal, devicePixelRatioF()));
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Search variables"));
    m_search->setFont(CorvelChromeFonts::system(10));
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }")
                                .arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::primary))));
    m_clear = symbolButton(QStringLiteral("xmark.circle.fill"), 16, QString());
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    // Clearing goes through the field's text, so textChanged refreshes the list just as typing
    // does.
    connect(m_clear, &QToolButton::clicked, this, [this] { setSearchText(QString()); });
    connect(m_search, &QLineEdit::textChanged, this, [this] { refreshList(); });
    search->addWidget(glass);
    search->addWidget(m_search, 1);
    search->addWidget(m_clear);
    auto* searchFrame = new QWidget;
    auto* searchOuter = new QVBoxLayout(searchFrame);
    searchOuter->setContentsMargins(8, 0, 8, 7);
    searchOuter->addWidget(m_searchRow);
    section->addWidget(searchFrame);

    m_rows = new CorvelConsoleVariablesModel(this);
    m_list = new QListView;
    m_list->setModel(m_rows);
    // setItemDelegate does not take ownership, so the list is made the delegate's parent.
    m_list->setItemDelegate(new VariableDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Heights differ between rows, with one to three value lines or an editor, and change with the
    // width because the values wrap. Hence sizes are not treated as uniform, and a resize lays the
    // rows out again.
    m_list->setUniformItemSizes(false);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Mouse and resize events of the list's content arrive at its viewport, so the filter is
    // installed there and not on the list.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        beginEditing(index.data(CorvelConsoleVariablesModel::VariableRole).value<CorvelConsoleVariable>());
    });
    // The position is in viewport coordinates, as indexAt and the viewport's mapToGlobal expect.
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_list->indexAt(at);
        if (!index.isValid()) {
            return;
        }
        const auto variable = index.data(CorvelConsoleVariablesModel::VariableRole).value<CorvelConsoleVariable>();
        if (contextMenuItems(variable).isEmpty()) {
            return;
        }
        QMenu menu;
        // The action holds a copy of the variable and not the index: exec runs an event loop, and
        // the rows may be replaced while the menu is open. beginEditing checks again whether an
        // edit is allowed.
        menu.addAction(QStringLiteral("Edit Value…"), this, [this, variable] { beginEditing(variable); });
        menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    // The editor is placed by hand over its row, so its position is worked out again when the list
    // scrolls.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncEditor(); });
    section->addWidget(m_list, 1);

    m_empty = new QLabel;
    m_empty->setFont(CorvelChromeFonts::system(9.5));
    m_empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(10, 10, 10, 10);
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::secondary))));
    section->addWidget(m_empty, 1);

    column->addWidget(m_variablesSection, 1);
    // When the section is hidden, this spacer takes the free height and keeps the header and
    // status at the top.
    column->addStretch(0);

    connect(m_refresh, &QToolButton::clicked, this, [this] {
        if (m_model) {
            m_model->terminals().refreshConsoleVariables();
        }
    });
    connect(&model.terminals(), &CorvelTerminalController::changed, this, &CorvelConsoleVariablesView::refresh);
    // This has to come after all the widgets exist, because refresh touches the status, the
    // buttons, the list and the empty message.
    refresh();
}

void CorvelConsoleVariablesView::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    update();
}

bool CorvelConsoleVariablesView::executionRunning() const
{
    return m_model && m_model->terminals().state().state(CorvelResultsSurface::console).executionRunning;
}

void CorvelConsoleVariablesView::refresh()
{
    if (!m_model) {
        return;
    }
    const CorvelTerminalModeState console = m_model->terminals().state().state(CorvelResultsSurface::console);
    m_status->setText(console.variablesStatus);
    m_refresh->setEnabled(!console.executionRunning);
    m_refresh->setToolTip(console.executionRunning ? QStringLiteral("Variables update automatically before interactive input")
                                                   : QStringLiteral("Refresh variables"));
    // The whole section, filter and search included, goes by the unfiltered variables. If there
    // are some but the filter or search drops them all, the section stays and the empty message
    // replaces the list.
    m_variablesSection->setVisible(!console.variables.isEmpty());
    refreshList();
}

void CorvelConsoleVariablesView::refreshList()
{
    m_clear->setVisible(!m_search->text().isEmpty());
    const QList<CorvelConsoleVariable> rows = filteredVariables();
    // The rows go in before syncEditor runs below, as it looks the edited variable up in them.
    // Editing is offered just while nothing executes.
    m_rows->setRows(rows, !executionRunning());
    m_list->setVisible(!rows.isEmpty());
    m_empty->setVisible(rows.isEmpty());
    m_empty->setText(emptyMessage(m_filter, m_search->text()));
    syncEditor();
}

void CorvelConsoleVariablesView::setFilter(VariableFilter filter)
{
    m_filter = filter;
    m_filterButtons->button(int(filter))->setChecked(true);
    refreshList();
}

QString CorvelConsoleVariablesView::searchText() const
{
    return m_search->text();
}

void CorvelConsoleVariablesView::setSearchText(const QString& text)
{
    // refreshList is not called here; the field's textChanged does that, and it is not emitted
    // when the text stays the same.
    m_search->setText(text);
}

QList<CorvelConsoleVariable> CorvelConsoleVariablesView::filteredVariables() const
{
    if (!m_model) {
        return {};
    }
    return filteredVariables(m_model->terminals().state().state(CorvelResultsSurface::console).variables, m_filter,
                             m_search->text());
}

QAbstractButton* CorvelConsoleVariablesView::filterButton(VariableFilter filter) const
{
    return m_filterButtons->button(int(filter));
}

void CorvelConsoleVariablesView::beginEditing(const CorvelConsoleVariable& variable)
{
    // Pencil, double click and context menu all end here, so this test holds for each of them,
    // even if an execution began after the menu opened.
    if (!variable.isEditableGlobal() || executionRunning()) {
        return;
    }
    // The draft is set before syncEditor, which copies it into the line edit. Starting on another
    // variable replaces the previous draft without sending it.
    m_editedExpression = variable.value;
    m_editingVariableID = variable.id();
    syncEditor();
    // Focus on the next turn, once the editor is in place.
    QTimer::singleShot(0, this, [this, id = variable.id()] {
        // By the next turn the edit may have ended or moved to another variable; the ID tells
        // whether focus is still wanted.
        if (m_editor && m_editingVariableID == id) {
            m_editor->setFocus(Qt::OtherFocusReason);
        }
    });
}

void CorvelConsoleVariablesView::commitEdit(const CorvelConsoleVariable& variable)
{
    const QString expression = m_editedExpression.trimmed();
    // A blank expression is not sent and the editor stays open. To leave without a change the user
    // presses Escape.
    if (expression.isEmpty()) {
        return;
    }
    if (m_model) {
        m_model->terminals().setConsoleVariable(variable, expression);
    }
    endEditing();
}

void CorvelConsoleVariablesView::endEditing()
{
    // The ID has to be cleared before syncEditor, which removes the line edit only when no edit is
    // in progress.
    m_editingVariableID = std::nullopt;
    m_editedExpression.clear();
    syncEditor();
}

void CorvelConsoleVariablesView::setEditedExpression(const QString& text)
{
    m_editedExpression = text;
    // The line edit is written just when its text differs, because setText would move the cursor
    // to the end.
    if (m_editor && m_editor->text() != text) {
        m_editor->setText(text);
    }
}

QLineEdit* CorvelConsoleVariablesView::editor() const
{
    // A line edit may exist but be hidden because its row is filtered out; callers then get null,
    // as they do with no edit.
    return m_editor && m_editor->isVisible() ? m_editor.data() : nullptr;
}

void CorvelConsoleVariablesView::syncEditor()
{
    // The model learns the ID first, since the row's height and painting depend on it and the
    // editor is placed by that height further down.
    m_rows->setEditingID(m_editingVariableID);
    const int row = m_editingVariableID ? m_rows->rowOf(*m_editingVariableID) : -1;
    if (row < 0) {
        // The row is not listed (filter, search, a block without it): no
        // editor shows, the editing state stays.
        if (m_editor) {
            m_editor->hide();
        }
        if (!m_editingVariableID && m_editor) {
            // endEditing can be reached from the line edit's own key press or return signal, so it
            // is deleted later and not in the middle of its own event. Clearing the pointer makes
            // the next edit start with a new one.
            m_editor->deleteLater();
            m_editor = nullptr;
        }
        return;
    }
    if (!m_editor) {
        // As a child of the viewport the editor shares the coordinates of visualRect and is
        // clipped to the list.
        m_editor = new QLineEdit(m_list->viewport());
        m_editor->setPlaceholderText(QStringLiteral("Python expression"));
        m_editor->setFont(smallMono());
        m_editor->installEventFilter(this);
        // textEdited reports typing and not setText, so copying the draft into the field does not
        // come back here.
        connect(m_editor, &QLineEdit::textEdited, this, [this](const QString& text) { m_editedExpression = text; });
        connect(m_editor, &QLineEdit::returnPressed, this, [this] {
            if (!m_editingVariableID) {
                return;
            }
            // The row is looked up when Return is pressed, because the rows may have been replaced
            // since the editor opened. If the variable is no longer listed, nothing is sent.
            const int at = m_rows->rowOf(*m_editingVariableID);
            if (at >= 0) {
                commitEdit(m_rows->rows().at(at));
            }
        });
    }
    if (m_editor->text() != m_editedExpression) {
        m_editor->setText(m_editedExpression);
    }
    // The layout is done at once so that visualRect gives the row with its editing height and not
    // the one before.
    m_list->doItemsLayout();
    const QRect rect = m_list->visualRect(m_rows->index(row));
    const QRect value = VariableDelegate::valueArea(rect);
    // With a title height of 14, a 54 pixel row at y 0 has its editor from y 24 to 46, which
    // leaves 7 for padding and 1 for the line below.
    m_editor->setGeometry(value.left(), value.top(), value.width(), kEditorHeight);
    m_editor->show();
}

// None where paint draws no pencil, on rows that cannot be edited or are being edited, so an
// invisible pencil never takes a click.
std::optional<QRect> CorvelConsoleVariablesView::pencilFrame(int row) const
{
    const QModelIndex index = m_rows->index(row);
    if (!index.isValid() || !index.data(CorvelConsoleVariablesModel::EditableRole).toBool() ||
        index.data(CorvelConsoleVariablesModel::EditingRole).toBool()) {
        return std::nullopt;
    }
    return VariableDelegate::pencilFrame(m_list->visualRect(index));
}

// The menu handler asks just whether this list is empty and adds its action itself, so a new item
// has to be added in both places.
QStringList CorvelConsoleVariablesView::contextMenuItems(const CorvelConsoleVariable& variable) const
{
    if (variable.isEditableGlobal() && !executionRunning()) {
        return {QStringLiteral("Edit Value…")};
    }
    return {};
}

bool CorvelConsoleVariablesView::eventFilter(QObject* watched, QEvent* event)
{
    // Escape drops the draft. Returning true keeps the key from the line edit and from the widgets
    // above it.
    if (watched == m_editor && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        endEditing();
        return true;
    }
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = m_list->indexAt(at);
        // Only a release inside the pencil is consumed; others go on to the list, which needs them
        // for its own handling.
        if (const auto pencil = index.isValid() ? pencilFrame(index.row()) : std::nullopt; pencil && pencil->contains(at)) {
            beginEditing(index.data(CorvelConsoleVariablesModel::VariableRole).value<CorvelConsoleVariable>());
            return true;
        }
    }
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        // The filter sees the resize before the list has dealt with it, so the row geometry is
        // still the old one. The editor is placed on the next turn.
        QTimer::singleShot(0, this, [this] { syncEditor(); });
    }
    return QWidget::eventFilter(watched, event);
}

void CorvelConsoleVariablesView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_ink.palette.panel);
    painter.fillRect(QRect(0, m_header->geometry().bottom(), width(), 1), CorvelWhite::at(CorvelWhite::hairline));
    if (m_variablesSection->isVisible()) {
        // The search row sits inside nested widgets, and its geometry is relative to its direct
        // parent, so it is moved into this widget's coordinates before painting.
        const QRect search = m_searchRow->geometry().translated(m_searchRow->parentWidget()->mapTo(this, QPoint()));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(CorvelWhite::at(CorvelWhite::hairline), 1));
        painter.setBrush(m_ink.palette.canvas);
        // The half pixel inset centres the 1 pixel outline on whole pixels; without it, smoothing
        // would spread the line over two. The field's own background is transparent, so this frame
        // shows through.
        painter.drawRoundedRect(QRectF(search).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
}

#include "moc_CorvelConsoleVariablesView.cpp"
