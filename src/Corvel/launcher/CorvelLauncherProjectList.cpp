/*
 * Shows the launcher's projects as a caption with a count above a stack, which holds either the
 * list view or an empty-state page. The rows keep a snapshot of the launcher model's visible
 * projects, the delegate paints from that snapshot through the roles, and clicks and menu actions
 * go back to the launcher model. Nothing here listens for changes of that model, so refresh() must
 * be called after its projects or its query change. A selection set from outside is held twice, in
 * the rows for painting and in the view's selection model for assistive technology.
 */
#include "CorvelLauncherProjectList.h"

#include "CorvelFileURL.h"
#include "CorvelGlyph.h"
#include "CorvelInk.h"
#include "CorvelProjectLauncherModel.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr qreal kCaptionPoints = 10;
constexpr qreal kCaptionTracking = 1.2;
constexpr int kGlyphSide = 26;
constexpr int kRowPadding = 13;
constexpr int kRowGap = 11;
constexpr qreal kCornerRadius = 10;
constexpr int kEmptySymbolPoints = 26;
constexpr qreal kArrowPoints = 10;

// The tile each row starts with.
CorvelGlyph rowGlyph(CorvelThemeManager& themeManager)
{
    return CorvelGlyph{&themeManager, QStringLiteral("chevron.left.forwardslash.chevron.right"), false, false, kGlyphSide};
}

// The arrow each row ends with.
QPixmap rowArrow(const CorvelPalette& palette, qreal devicePixelRatio)
{
    return CorvelSymbols::pixmap(QStringLiteral("arrow.up.right"), kArrowPoints, palette.gold, QFont::DemiBold,
                                 devicePixelRatio);
}

// Wraps the text in one paragraph whose white-space:pre keeps a long name on a single line and its
// spaces as typed.
QString plainTooltip(const QString& text)
{
    // A tooltip with a tag in it would be read as markup: escaped and kept
    // as rich text, a name like "<img src=…>" shows as written.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

// Changes one role in a copy of the label's palette, so the other roles stay as they were. QLabel
// draws plain text with WindowText.
void setForeground(QLabel* label, const QColor& colour)
{
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
}

// The default text format lets QLabel guess whether a string is markup. The empty state's title
// contains what the user typed, so the guess is switched off.
QLabel* plainLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// Takes the first snapshot directly, without a model reset, because no view can be attached yet.
CorvelLauncherProjectRows::CorvelLauncherProjectRows(CorvelProjectLauncherModel& model, QObject* parent)
    : QAbstractListModel(parent), m_model(model)
{
    m_projects = m_model.visibleProjects();
}

int CorvelLauncherProjectRows::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_projects.size());
}

QVariant CorvelLauncherProjectRows::data(const QModelIndex& index, int role) const
{
    // The upper bound is checked against the snapshot, not against the launcher model, whose list
    // may have changed since the last refresh().
    if (!index.isValid() || index.row() >= m_projects.size())
        return {};
    const CorvelRecentProject& project = m_projects.at(index.row());
    const QString name = CorvelProjectLauncherModel::displayName(project);
    const auto description = m_model.summary(project);
    const QString path = CorvelLauncherProjectList::displayPath(CorvelFileURL::path(project.url));
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return name;
    case DetailRole:
        // The second line is the project's summary, or its shortened path when there is none.
        return description.value_or(path);
    case BookmarkIDRole:
        return project.bookmarkID;
    case URLRole:
        return project.url;
    case SelectedRole:
        return index.row() == m_selectedIndex;
    case Qt::ToolTipRole:
        return plainTooltip(tr("Open ") + name);
    case Qt::AccessibleTextRole: {
        // Read aloud as "name, summary, path". Without a summary that part is left out, which
        // gives for example "Notes, ~/src/notes".
        QStringList parts{name};
        if (description)
            parts.append(*description);
        parts.append(path);
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

// The snapshot may only be swapped between the two reset calls, since views drop their indexes on
// a reset. The reset also clears the view's selection, while m_selectedIndex stays as a plain row
// number and may then point at another project or past the end.
void CorvelLauncherProjectRows::refresh()
{
    beginResetModel();
    m_projects = m_model.visibleProjects();
    endResetModel();
}

void CorvelLauncherProjectRows::setSelectedIndex(int index)
{
    const int previous = m_selectedIndex;
    m_selectedIndex = index;
    // Both rows need repainting: going from 2 to 3 announces row 2, which loses the highlight, and
    // row 3, which gains it. An index outside the list, such as -1, selects nothing, and the check
    // also covers a previous index that a refresh left past the end.
    for (const int row : {previous, index})
        if (row >= 0 && row < m_projects.size())
            Q_EMIT dataChanged(this->index(row), this->index(row), {SelectedRole});
}

CorvelLauncherProjectDelegate::CorvelLauncherProjectDelegate(CorvelThemeManager& themeManager, QObject* parent)
    : QStyledItemDelegate(parent), m_themeManager(themeManager)
{
}

QRect CorvelLauncherProjectDelegate::rowRect(const QRect& itemRect)
{
    // Half of the spacing lies above the row and the rest below, so two neighbouring rows are a
    // full kRowSpacing apart.
    return QRect(itemRect.left(), itemRect.top() + kRowSpacing / 2, itemRect.width(), kRowHeight);
}

// Asks for the same glyph and arrow as paint() and drops the returned arrow. The ratio has to be
// the one the rows will be painted at, otherwise other images are prepared.
void CorvelLauncherProjectDelegate::drawSymbolsAhead(CorvelThemeManager& themeManager, qreal devicePixelRatio)
{
    rowGlyph(themeManager).drawAhead(devicePixelRatio);
    rowArrow(themeManager.palette(), devicePixelRatio);
}

QSize CorvelLauncherProjectDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The same for every row, which setUniformItemSizes(true) on the view relies on.
    return {CorvelLauncherProjectList::kWidth, kRowHeight + kRowSpacing};
}

// Draws the whole row itself without calling the base class, so the style adds no selection or
// focus marks. The highlight comes from SelectedRole, not from the view's selection state.
void CorvelLauncherProjectDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    const CorvelPalette palette = m_themeManager.palette();
    const bool selected = index.data(CorvelLauncherProjectRows::SelectedRole).toBool();
    // The inset puts the one-pixel outline on whole pixels and inside the row: for x from 0 to 300
    // the path runs from 0.5 to 299.5, and its stroke covers 0 to 1 and 299 to 300.
    const QRectF row = QRectF(rowRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(row, kCornerRadius, kCornerRadius);
    painter->fillPath(shape, selected ? corvelFaded(palette.blue, 0.16) : CorvelWhite::at(0.055));
    if (selected) {
        painter->setPen(QPen(corvelFaded(palette.blue, 0.55), 1));
        painter->drawPath(shape);
    }
    painter->restore();

    const qreal centreY = row.center().y();
    rowGlyph(m_themeManager).paint(*painter, QPointF(row.left() + kRowPadding, centreY - kGlyphSide / 2.0));

    const qreal arrowSide = CorvelSymbols::side(kArrowPoints);
    const QRectF arrow(row.right() - kRowPadding - arrowSide, centreY - arrowSide / 2, arrowSide, arrowSide);
    CorvelSymbols::paintImage(*painter, arrow, rowArrow(palette, CorvelSymbols::devicePixelRatio(*painter)));

    // The text starts 13 + 26 + 11 = 50 pixels after the row's left edge.
    const qreal textLeft = row.left() + kRowPadding + kGlyphSide + kRowGap;
    // Ends 8 pixels before the arrow. The lower bound of 0 keeps a very narrow row from giving a
    // negative width.
    const qreal textWidth = qMax<qreal>(0, arrow.left() - 8 - textLeft);
    const QFont nameFont = CorvelChromeFonts::system(12.5, QFont::DemiBold);
    const QFont detailFont = CorvelChromeFonts::system(10.5);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF detailMetrics(detailFont);
    const qreal blockHeight = nameMetrics.height() + 1 + detailMetrics.height();
    // Centres both lines as one block: with line heights of 15 and 13 the block is 15 + 1 + 13 =
    // 29 high and starts 14.5 above the centre.
    const qreal top = centreY - blockHeight / 2;

    painter->save();
    painter->setFont(nameFont);
    painter->setPen(CorvelWhite::at(CorvelWhite::primary));
    const QString name = index.data(CorvelLauncherProjectRows::NameRole).toString();
    painter->drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(name, Qt::ElideRight, textWidth));
    painter->setFont(detailFont);
    painter->setPen(CorvelWhite::at(CorvelWhite::secondary));
    const QString detail = index.data(CorvelLauncherProjectRows::DetailRole).toString();
    // Elided in the middle, so a long path keeps both its beginning and its last folder.
    painter->drawText(QRectF(textLeft, top + nameMetrics.height() + 1, textWidth, detailMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(detail, Qt::ElideMiddle, textWidth));
    painter->restore();
}

CorvelLauncherProjectList::CorvelLauncherProjectList(CorvelProjectLauncherModel& model,
                                                     CorvelThemeManager& themeManager, QWidget* parent)
    : QWidget(parent), m_model(model), m_themeManager(themeManager)
{
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    m_caption = plainLabel(this);
    QFont captionFont = CorvelChromeFonts::system(kCaptionPoints, QFont::Bold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, kCaptionTracking);
    m_caption->setFont(captionFont);
    m_count = plainLabel(this);
    m_count->setFont(CorvelChromeFonts::system(kCaptionPoints));
    header->addWidget(m_caption);
    header->addStretch(1);
    header->addWidget(m_count);
    column->addLayout(header);

    m_stack = new QStackedWidget(this);
    m_rows = new CorvelLauncherProjectRows(m_model, this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("launcherProjectList"));
    m_list->setModel(m_rows);
    // A view does not take ownership of its delegate, so the list is passed as its parent.
    m_list->setItemDelegate(new CorvelLauncherProjectDelegate(m_themeManager, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFocusPolicy(Qt::NoFocus);
    // Stops mouse and keyboard from selecting in the view. setSelectedIndex() still can, because
    // it goes to the selection model directly.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click opens the project; it leaves the keyboard selection where it is.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        m_model.openProject(index.data(CorvelLauncherProjectRows::URLRole).toUrl());
    });
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& position) {
        const QModelIndex index = m_list->indexAt(position);
        if (!index.isValid())
            return;
        // popup() returns at once, so the menu must outlive this handler. It lives on the heap and
        // deletes itself when closed.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        CorvelMenuRows::fill(menu, contextMenuRows(index.row()));
        menu->popup(m_list->viewport()->mapToGlobal(position));
    });

    // The empty state is made the first time no row is visible: a stack
    // sizes every page, hidden or not, and its wrapped texts would load two
    // fonts and lay out twice before the launcher's first frame.
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);

    connect(&m_themeManager, &CorvelThemeManager::selectedThemeChanged, this, [this] {
        restyle();
        // The delegate reads the palette on each paint, so the rows only need repainting, whereas
        // the labels keep their colours until restyle() sets them again.
        m_list->viewport()->update();
    });
    // Needed besides refresh(), which restyles only when it shows the empty state.
    restyle();
    refresh();
}

void CorvelLauncherProjectList::makeEmptyState()
{
    if (m_empty)
        return;
    m_empty = new QWidget(m_stack);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 26, 0, 26);
    empty->setSpacing(8);
    m_emptySymbol = new QLabel(m_empty);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    m_emptyTitle = plainLabel(m_empty);
    m_emptyTitle->setFont(CorvelChromeFonts::system(13, QFont::DemiBold));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setWordWrap(true);
    m_emptyMessage = plainLabel(m_empty);
    m_emptyMessage->setFont(CorvelChromeFonts::system(11));
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    m_emptyMessage->setWordWrap(true);
    empty->addWidget(m_emptySymbol);
    empty->addWidget(m_emptyTitle);
    empty->addWidget(m_emptyMessage);
    empty->addStretch(1);

    // The list page was added first and stays current. refresh() switches to this page once its
    // texts are set.
    m_stack->addWidget(m_empty);
}

// With a query, matches out of all projects, such as "3 of 12". Without one, "12 available" when
// all are visible, or "8 of 40 · type to search all" when the visible ones are only a part.
QString CorvelLauncherProjectList::countText(const CorvelProjectLauncherModel& model)
{
    const qsizetype total = model.projects().size();
    if (!model.query().isEmpty())
        return tr("%1 of %2").arg(model.filteredProjects().size()).arg(total);
    const qsizetype visible = model.visibleProjects().size();
    if (visible >= total)
        return tr("%1 available").arg(total);
    return tr("%1 of %2 · type to search all").arg(visible).arg(total);
}

QString CorvelLauncherProjectList::displayPath(const QString& path)
{
    const QString home = QDir::homePath();
    // The slash is part of the test so that only whole folder names match: with the home
    // "/home/ada", "/home/ada/src" becomes "~/src" while "/home/ada2" stays as it is.
    if (path == home || path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

void CorvelLauncherProjectList::refresh()
{
    const bool searching = !m_model.query().isEmpty();
    m_caption->setText(searching ? tr("RESULTS") : tr("RECENTLY OPENED"));
    m_count->setText(countText(m_model));
    m_rows->refresh();
    if (m_rows->rowCount() > 0) {
        m_stack->setCurrentWidget(m_list);
        return;
    }
    // Has to come before the lines below, since the page's labels do not exist until the first
    // empty result.
    makeEmptyState();
    m_emptySymbolName = searching ? QStringLiteral("magnifyingglass") : QStringLiteral("rectangle.3.group");
    m_emptyTitle->setText(searching ? tr("No workspace matches “%1”").arg(m_model.query()) : tr("No workspaces yet"));
    m_emptyMessage->setText(searching ? tr("Try part of a name, a description, or a path.")
                                      : tr("Open a folder and Corvel will keep it here."));
    // Gives newly made labels their colours and draws the symbol just chosen, so it must follow
    // the assignment of m_emptySymbolName.
    restyle();
    m_stack->setCurrentWidget(m_empty);
}

void CorvelLauncherProjectList::setSelectedIndex(int index)
{
    // This changes the painted highlight; the view's own selection follows below. An index outside
    // the list clears both.
    m_rows->setSelectedIndex(index);
    // Assistive technology reads the keyboard selection from the view's own.
    m_list->selectionModel()->clearSelection();
    if (index >= 0 && index < m_rows->rowCount())
        m_list->selectionModel()->select(m_rows->index(index), QItemSelectionModel::Select);
    scrollToSelection(index);
}

void CorvelLauncherProjectList::scrollToSelection(int index)
{
    if (index >= 0 && index < m_rows->rowCount())
        m_list->scrollTo(m_rows->index(index), QAbstractItemView::PositionAtCenter);
}

QList<CorvelMenuRow> CorvelLauncherProjectList::contextMenuRows(int row) const
{
    if (row < 0 || row >= m_rows->projects().size())
        return {};
    // Copied out of the row, because the row number may mean another project by the time the
    // action runs. The action captures the model and not this widget, so the model must outlive
    // the menu.
    const QString bookmarkID = m_rows->projects().at(row).bookmarkID;
    // No question: the folder itself stays where it is.
    return {CorvelMenuRow::item(tr("Remove from Projects"), {}, [model = &m_model, bookmarkID] {
        model->removeProject(bookmarkID);
        model->reload();
    })};
}

void CorvelLauncherProjectList::restyle()
{
    setForeground(m_caption, CorvelWhite::at(CorvelWhite::secondary));
    setForeground(m_count, CorvelWhite::at(CorvelWhite::tertiary));
    // Until the first empty result there is only the header to colour.
    if (!m_empty)
        return;
    setForeground(m_emptyTitle, CorvelWhite::at(CorvelWhite::primary));
    setForeground(m_emptyMessage, CorvelWhite::at(CorvelWhite::secondary));
    // The symbol is a finished image in one colour and pixel ratio, so it is drawn anew here
    // instead of recoloured.
    if (!m_emptySymbolName.isEmpty())
        m_emptySymbol->setPixmap(CorvelSymbols::pixmap(m_emptySymbolName, kEmptySymbolPoints,
                                                       CorvelWhite::at(CorvelWhite::secondary), QFont::Normal,
                                                       devicePixelRatioF()));
}

#include "moc_CorvelLauncherProjectList.cpp"
