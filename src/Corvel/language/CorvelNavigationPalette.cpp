/*
 * Shows a search panel over a dimmed window view and keeps it in step with the workspace model.
 * The overlay is driven by the documents' navigationPaletteMode: each change runs sync(), which
 * creates, replaces or removes the panel. Inside the panel the palette model holds the query, the
 * filtered items, the selection and the loading state; the field, the arrow keys and clicks act on
 * that model, and its signals bring the widgets up to date. The list's adapter and delegate read
 * the same model directly, so they must be told to reset or repaint whenever it changes.
 */
#include "CorvelNavigationPalette.h"

#include "CorvelMenuOperations.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNavigationPaletteKeyMonitor.h"
#include "CorvelNavigationPaletteModel.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"
#include "CorvelThemedScrollView.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A label in white at `opacity`.
QLabel* label(const QString& text, const QFont& font, qreal opacity)
{
    auto* made = new QLabel(text);
    made->setFont(font);
    QPalette colours = made->palette();
    colours.setColor(QPalette::WindowText, CorvelWhite::at(opacity));
    made->setPalette(colours);
    return made;
}

QWidget* separator()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain QWidget paints no background of its own; with this it fills itself with the Window
    // colour set below.
    line->setAutoFillBackground(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, CorvelWhite::at(CorvelWhite::hairline));
    line->setPalette(colours);
    return line;
}

// The list keeps 5 points clear on every side of its rows and shows where
// it stands with a thin thumb over them, as the chrome's scroll views do,
// instead of a scroll bar of the platform.
class PaddedList : public QListView {
public:
    PaddedList()
    {
        setViewportMargins(CorvelNavigationPalette::listPadding, CorvelNavigationPalette::listPadding,
                           CorvelNavigationPalette::listPadding, CorvelNavigationPalette::listPadding);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The hidden bar still keeps its range and value: paintEvent reads them for the thumb and
        // scrollToSelection sets them.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The rows come first, so that the thumb lies over them.
        QListView::paintEvent(event);
        const qreal length = viewport()->height();
        // The bar's maximum is the part of the content that doesn't fit. With a viewport of 300, a
        // maximum of 700 and a value of 100, the content is 1000 long and starts at -100. This
        // holds only while the list scrolls by pixels.
        const auto thumb =
            CorvelThemedScrollView::thumb(length, length + verticalScrollBar()->maximum(), -verticalScrollBar()->value());
        if (!thumb) {
            return;
        }
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(CorvelWhite::at(CorvelWhite::secondary * 0.72));
        constexpr qreal thickness = CorvelThemedScrollView::thumbThickness;
        painter.drawRoundedRect(QRectF(viewport()->width() - thickness, thumb->offset, thickness, thumb->length),
                                thickness / 2, thickness / 2);
    }

    void scrollContentsBy(int dx, int dy) override
    {
        // The base class may shift the pixels already drawn and repaint only the strip that comes
        // into view, which would carry the old thumb along.
        QListView::scrollContentsBy(dx, dy);
        viewport()->update();  // the thumb moves too
    }
};

}  // namespace

// The rows of the list: the palette's filtered items, drawn by hand (no
// widget per row, so thousands of rows cost only the visible ones).
class CorvelNavigationPalette::Rows : public QAbstractListModel {
public:
    explicit Rows(CorvelNavigationPaletteModel& model, QObject* parent) : QAbstractListModel(parent), m_model(model) {}

    // A valid parent is a row, and the rows of a flat list have no children.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_model.filteredCount(); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The filtered items can shrink before reset() has told the view, so an index from the
        // longer list may still arrive.
        if (!index.isValid() || index.row() >= m_model.filteredCount()) {
            return {};
        }
        const CorvelNavigationPaletteItem& item = m_model.filteredItem(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return item.title;
        case Qt::ToolTipRole:
            return item.detail;
        default:
            return {};
        }
    }
    // Called after the palette model has already changed: the view drops its old indexes and asks
    // for the count again. Without it the view would keep the former number of rows, as this
    // adapter announces nothing by itself.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    CorvelNavigationPaletteModel& m_model;
};

namespace {

class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(const CorvelNavigationPaletteModel& model, const CorvelInk& ink, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model), m_ink(ink)
        , m_titleFont(CorvelChromeFonts::system(12, QFont::Medium))
        , m_detailFont(CorvelChromeFonts::monospaced(10.5))
        , m_titleMetrics(m_titleFont)
        , m_detailMetrics(m_detailFont)
    {
    }

    // The same for every row, as the list's uniform item sizes require. The spacing is part of the
    // row here, while paint() fills only rowHeight and so leaves the gap free at the bottom.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {CorvelNavigationPalette::panelWidth - 2 * CorvelNavigationPalette::listPadding,
                CorvelNavigationPalette::rowHeight + CorvelNavigationPalette::rowSpacing};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.row() >= m_model.filteredCount()) {
            return;
        }
        const CorvelNavigationPaletteItem& item = m_model.filteredItem(index.row());
        // The selection is the palette model's; the view's own selection is switched off.
        const bool selected = index.row() == m_model.selectedIndex();
        constexpr int padding = 9;
        const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), CorvelNavigationPalette::rowHeight);
        // The view uses one painter for all rows, so the font, pen and hints set here are put back
        // at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (selected) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(row), 6, 6);
            painter->fillPath(shape, corvelFaded(m_ink.palette.blue, 0.72));
        }
        // The icon in a frame 16 wide.
        const QRect icon(row.left() + padding, row.top(), 16, row.height());
        painter->drawPixmap(icon.center().x() - 8, icon.center().y() - 8,
                            symbol(item.symbolName, selected ? m_ink.palette.gold : CorvelWhite::at(CorvelWhite::secondary)));

        // The right edge left for the title and detail. A line number is set against it first and
        // then moves it left by its own width and a gap of 4, so that long texts are cut before
        // they reach the number.
        int right = row.right() - padding;
        if (item.line) {
            const QString line = QStringLiteral(":") + QString::number(*item.line);
            painter->setFont(m_detailFont);
            painter->setPen(CorvelWhite::at(selected ? 0.7 : CorvelWhite::tertiary));
            const int lineWidth = m_detailMetrics.horizontalAdvance(line);
            painter->drawText(QRect(right - lineWidth, row.top(), lineWidth, row.height()),
                              Qt::AlignVCenter | Qt::AlignRight, line);
            right -= lineWidth + 4;
        }
        // QRect::right() is the last column inside, hence the 1. In a row starting at 0 the icon
        // covers columns 9 to 24 and the text starts at 34.
        const int left = icon.right() + 1 + padding;
        const int textWidth = std::max(0, right - left);
        const int textHeight = m_titleMetrics.height() + 2 + m_detailMetrics.height();
        // Both text lines are centred as one block. With heights of 15 and 13 the block is 32
        // minus the 2 saved nowhere, that is 15 + 2 + 13 = 30, and half of what the row has over
        // 30 lies above it.
        const int top = row.top() + (row.height() - textHeight) / 2;
        painter->setFont(m_titleFont);
        painter->setPen(selected ? QColor(Qt::white) : CorvelWhite::at(CorvelWhite::primary));
        // Drawing at a point places the baseline there, so the ascent is added to the top of the
        // line.
        painter->drawText(QPoint(left, top + m_titleMetrics.ascent()), fitted(item.title, m_titleMetrics, Qt::ElideRight, textWidth));
        painter->setFont(m_detailFont);
        painter->setPen(CorvelWhite::at(selected ? 0.72 : CorvelWhite::tertiary));
        painter->drawText(QPoint(left, top + m_titleMetrics.height() + 2 + m_detailMetrics.ascent()),
                          fitted(item.detail, m_detailMetrics, Qt::ElideMiddle, textWidth));
        painter->restore();
    }

private:
    // The text, cut where told when it is wider than `width`.
    static QString fitted(const QString& text, const QFontMetrics& metrics, Qt::TextElideMode mode, int width)
    {
        return metrics.horizontalAdvance(text) <= width ? text : metrics.elidedText(text, mode, width);
    }

    // Keeps each symbol once it is drawn, as paint() runs for every visible row on each repaint.
    // The key holds the colour with its alpha, so the selected and the plain icon are kept apart:
    // "doc" in opaque white becomes "doc##ffffffff".
    QPixmap symbol(const QString& name, const QColor& colour) const
    {
        const QString key = name + u'#' + colour.name(QColor::HexArgb);
        auto found = m_symbols.constFind(key);
        if (found == m_symbols.constEnd()) {
            found = m_symbols.insert(key, CorvelSymbols::pixmap(name, 12, colour));
        }
        return *found;
    }

    const CorvelNavigationPaletteModel& m_model;
    CorvelInk m_ink;
    // The fonts stay declared before their metrics: members are initialised in this order, and the
    // metrics are made from the fonts.
    QFont m_titleFont;
    QFont m_detailFont;
    QFontMetrics m_titleMetrics;
    QFontMetrics m_detailMetrics;
    // Mutable because paint() is const and still fills it.
    mutable QHash<QString, QPixmap> m_symbols;
};

}  // namespace

CorvelNavigationPalette::CorvelNavigationPalette(CorvelNativeWorkspaceModel& model, CorvelNavigationPaletteMode mode,
                                                 const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_ink(ink), m_model(new CorvelNavigationPaletteModel(model, mode, this))
{
    setObjectName(QStringLiteral("navigationPalette"));
    setFixedSize(panelWidth, panelHeight);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Header.
    auto* header = new QWidget;
    header->setFixedHeight(headerHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 0, 12, 0);
    headerRow->setSpacing(8);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("navigationPaletteIcon"));
    icon->setPixmap(CorvelSymbols::pixmap(CorvelNavigationPaletteModel::headerIconName(mode), 14, ink.palette.gold));
    headerRow->addWidget(icon);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("navigationPaletteField"));
    m_field->setFrame(false);
    m_field->setFont(CorvelChromeFonts::system(14));
    m_field->setPlaceholderText(CorvelNavigationPaletteModel::placeholder(mode));
    QPalette fieldColours = m_field->palette();
    fieldColours.setColor(QPalette::Base, Qt::transparent);
    fieldColours.setColor(QPalette::Text, CorvelWhite::at(CorvelWhite::primary));
    fieldColours.setColor(QPalette::PlaceholderText, CorvelWhite::at(CorvelWhite::tertiary));
    m_field->setPalette(fieldColours);
    // Lets eventFilter() see Escape before the field does.
    m_field->installEventFilter(this);
    headerRow->addWidget(m_field, 1);
    m_progress = new QProgressBar;
    // An empty range makes the bar a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(36, 6);
    m_progress->hide();
    headerRow->addWidget(m_progress);
    m_count = label(QStringLiteral("0"), CorvelChromeFonts::monospaced(10), CorvelWhite::tertiary);
    m_count->setObjectName(QStringLiteral("navigationPaletteCount"));
    headerRow->addWidget(m_count);
    stack->addWidget(header);
    stack->addWidget(separator());

    // The list, or the empty text in its place.
    auto* body = new QWidget;
    // The height is fixed, so that swapping the list for the empty text moves nothing else.
    body->setFixedHeight(listHeight);
    auto* bodyStack = new QVBoxLayout(body);
    bodyStack->setContentsMargins(0, 0, 0, 0);
    bodyStack->setSpacing(0);
    m_rows = new Rows(*m_model, this);
    m_list = new PaddedList;
    m_list->setObjectName(QStringLiteral("navigationPaletteList"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new RowDelegate(*m_model, ink, m_list));
    // Lets the view measure one row instead of all of them.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // A click on a row leaves the keys with the field, so typing can go on.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    // Keeps the scroll bar's values in pixels, which PaddedList's thumb counts on.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    QPalette listColours = m_list->palette();
    listColours.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(listColours);
    bodyStack->addWidget(m_list);
    m_empty = label({}, CorvelChromeFonts::system(12), CorvelWhite::tertiary);
    m_empty->setObjectName(QStringLiteral("navigationPaletteEmpty"));
    // The text is shown as it is, without markup being read from it.
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_empty->setContentsMargins(18, 18, 18, 18);
    m_empty->hide();
    bodyStack->addWidget(m_empty);
    stack->addWidget(body);
    stack->addWidget(separator());

    // Hints.
    auto* hints = new QWidget;
    hints->setFixedHeight(hintHeight);
    auto* hintRow = new QHBoxLayout(hints);
    hintRow->setContentsMargins(10, 0, 10, 0);
    for (const QString& text : {QStringLiteral("↑↓ Select"), QStringLiteral("↩ Open"), QStringLiteral("esc Close")}) {
        hintRow->addWidget(label(text, CorvelChromeFonts::system(9.5), CorvelWhite::tertiary));
    }
    hintRow->addStretch(1);
    stack->addWidget(hints);

    connect(m_field, &QLineEdit::textChanged, m_model, &CorvelNavigationPaletteModel::setQuery);
    connect(m_field, &QLineEdit::returnPressed, m_model, &CorvelNavigationPaletteModel::openSelected);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The row is checked again, as the items may have changed since the index was made.
        if (index.row() < m_model->filteredCount()) {
            m_model->open(m_model->filteredItem(index.row()));
        }
    });
    connect(m_model, &CorvelNavigationPaletteModel::filteredItemsChanged, this, &CorvelNavigationPalette::updateList);
    connect(m_model, &CorvelNavigationPaletteModel::loadingChanged, this, &CorvelNavigationPalette::updateLoading);
    connect(m_model, &CorvelNavigationPaletteModel::selectedIndexChanged, this,
            &CorvelNavigationPalette::scrollToSelection);
    // Sets the first state before any signal arrives. It uses the adapter, the list, the empty
    // text and the count, so it must stay after their creation.
    updateList();
}

CorvelNavigationPalette::~CorvelNavigationPalette()
{
    // Removed while the members still exist: the monitor's callback uses m_model, which QWidget's
    // destructor deletes only later, with the other children.
    removeArrowKeyMonitor();
}

CorvelNavigationPaletteMode CorvelNavigationPalette::mode() const
{
    return m_model->mode();
}

void CorvelNavigationPalette::install()
{
    // The menu's switch is set on every call (the operations may have been
    // reset since); the overlay factory is added once.
    CorvelMenuOperations::installed().navigationPalette = true;
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    // The overlay is made without a parent. It stays hidden until it is placed in a window view,
    // when the ParentChange event makes it follow, fill and sync.
    CorvelWorkspaceViewFactories::installed().overlays.push_back(
        [](CorvelNativeWorkspaceModel& model) -> QWidget* { return new CorvelNavigationPaletteOverlay(model); });
}

void CorvelNavigationPalette::installArrowKeyMonitor()
{
    // The former monitor goes first, so that there is at most one and an arrow key moves the
    // selection one time.
    removeArrowKeyMonitor();
    m_monitor = new CorvelNavigationPaletteKeyMonitor(this, [this](int step) { m_model->moveSelection(step); }, this);
}

void CorvelNavigationPalette::removeArrowKeyMonitor()
{
    // Deleting null does nothing, so hideEvent and the destructor may both come here.
    delete m_monitor;
    m_monitor = nullptr;
}

void CorvelNavigationPalette::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        // On screen: the field takes the keys, the arrows are the list's,
        // the items load.
        m_started = true;
        m_field->setFocus(Qt::OtherFocusReason);
        installArrowKeyMonitor();
        m_model->loadItems();
    } else if (!m_monitor) {
        // Shown again after hideEvent took the monitor away: only the arrows are restored, while
        // the query, the selection and the loaded items stay as they were.
        installArrowKeyMonitor();
    }
}

void CorvelNavigationPalette::hideEvent(QHideEvent* event)
{
    // A hidden palette must not go on taking the arrow keys.
    removeArrowKeyMonitor();
    QWidget::hideEvent(event);
}

void CorvelNavigationPalette::mousePressEvent(QMouseEvent* event)
{
    // A click on the panel is the panel's: only the layer around it closes.
    event->accept();
}

bool CorvelNavigationPalette::eventFilter(QObject* watched, QEvent* event)
{
    // One press of Escape can come twice: first as ShortcutOverride, where accepting it makes Qt
    // deliver an ordinary key press instead of running a shortcut, then as KeyPress. Only the
    // second closes, so close() runs once. Escape with a modifier goes on to the field.
    if (watched == m_field && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // No window shortcut takes Escape from the palette.
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                m_model->close();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CorvelNavigationPalette::paintEvent(QPaintEvent* event)
{
    // The panel is drawn once; each change repaints only its region.
    const qreal ratio = devicePixelRatioF();
    // Made again when the pixel ratio changes, as on a move to another screen. The size needs no
    // check, because the constructor fixes it.
    if (m_background.isNull() || m_background.devicePixelRatio() != ratio) {
        m_background = QPixmap(size() * ratio);
        m_background.setDevicePixelRatio(ratio);
        m_background.fill(Qt::transparent);
        QPainter painter(&m_background);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Moved in by half a point, so that the outline, 1 wide, lies wholly inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
        painter.fillPath(shape, m_ink.palette.panel);
        painter.setPen(QPen(CorvelWhite::at(CorvelWhite::divider), 1));
        painter.drawPath(shape);
    }
    QPainter painter(this);
    const QRect dirty = event->rect();
    // The target is in widget points but the source in the pixmap's own pixels: at a ratio of 2,
    // the region at (10, 20) sized 30 by 40 reads from (20, 40) sized 60 by 80.
    painter.drawPixmap(dirty, m_background, QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio));
}

// The reset comes first, because scrollToSelection needs an index made for the new rows. No items
// while loading keeps the list in view; the empty text appears only once loading has ended with
// nothing to show.
void CorvelNavigationPalette::updateList()
{
    m_rows->reset();
    const bool empty = !m_model->loading() && m_model->filteredCount() == 0;
    if (empty) {
        m_empty->setText(m_model->emptyText());
    }
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    m_count->setText(QString::number(m_model->filteredCount()));
    scrollToSelection();
}

void CorvelNavigationPalette::updateLoading()
{
    const bool loading = m_model->loading();
    m_progress->setVisible(loading);
    m_count->setVisible(!loading);
    // Whether the list counts as empty depends on the loading state too, so it is worked out again
    // even if the items are the same.
    updateList();
}

void CorvelNavigationPalette::scrollToSelection()
{
    const int index = m_model->selectedIndex();
    // The delegate reads the selection from the palette model, so the view doesn't notice a
    // change; without this the old highlight could stay when nothing scrolls.
    m_list->viewport()->update();
    if (index == 0) {
        // The first row centred is the top: no need to lay out every row.
        m_list->verticalScrollBar()->setValue(0);
    } else if (index > 0 && index < m_model->filteredCount()) {
        // A selection outside the filtered items, negative or past the end, scrolls nowhere.
        m_list->scrollTo(m_rows->index(index), QAbstractItemView::PositionAtCenter);
    }
}

// ---- CorvelNavigationPaletteOverlay ---------------------------------------------

CorvelNavigationPaletteOverlay::CorvelNavigationPaletteOverlay(CorvelNativeWorkspaceModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("navigationPaletteOverlay"));
    // Hidden explicitly, so that showing the parent doesn't show the overlay; only sync() does.
    hide();
    connect(&model, &CorvelNativeWorkspaceModel::documentsChanged, this, &CorvelNavigationPaletteOverlay::sync);
    follow();
    sync();
}

bool CorvelNavigationPaletteOverlay::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        // The order matters: the new parent is watched and filled first, so that a palette opened
        // by sync() is placed by the right size.
        follow();
        place();
        sync();
    }
    return QWidget::event(event);
}

// Moves the event filter from the former parent to the present one, so that only the view under
// the overlay resizes it.
void CorvelNavigationPaletteOverlay::follow()
{
    if (m_watchedParent == parent()) {
        return;
    }
    if (m_watchedParent) {
        m_watchedParent->removeEventFilter(this);
    }
    m_watchedParent = parent();
    if (m_watchedParent) {
        m_watchedParent->installEventFilter(this);
    }
}

bool CorvelNavigationPaletteOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedParent && event->type() == QEvent::Resize) {
        place();
        // The tip raises itself on the same resize: stay above it.
        QTimer::singleShot(0, this, [this] {
            if (isVisible()) {
                raise();
            }
        });
    }
    return QWidget::eventFilter(watched, event);
}

void CorvelNavigationPaletteOverlay::place()
{
    if (auto* host = parentWidget()) {
        setGeometry(host->rect());
    }
    if (m_palette) {
        // Centred across but at a fixed distance from the top: a panel 600 wide in a view 1000
        // wide starts at 200.
        m_palette->move((width() - m_palette->width()) / 2, topPadding);
    }
}

// Brings the overlay in line with the model's mode. It runs on every change of the documents, so
// with the same mode and a palette already open it must leave everything alone. No mode closes the
// palette, and another mode replaces it while the overlay stays visible.
void CorvelNavigationPaletteOverlay::sync()
{
    if (!parentWidget()) {
        return;  // shown once it lies over a window view
    }
    const std::optional<CorvelNavigationPaletteMode> mode = m_model.documents().navigationPaletteMode;
    if (!mode && isVisible() && m_focusBefore) {
        // Back before the palette hides: hiding the field that has the focus
        // hands it on along the focus chain, and a web editor given it even
        // for that moment shows its caret and takes the focus back later.
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    }
    if (m_palette && (!mode || m_palette->mode() != *mode)) {
        // Later: the palette may be the sender of what closed it.
        m_palette->hide();
        m_palette->deleteLater();
        // Cleared at once, so that a replacement can be made below and neither place() nor
        // paintEvent() uses the palette that is leaving.
        m_palette = nullptr;
    }
    if (!mode) {
        if (isVisible()) {
            hide();
        }
        return;
    }
    if (!m_palette) {
        // Remembered only when opening from hidden. On a change of mode the focus may be in the
        // former palette's field, which is about to be deleted. A widget of another window isn't
        // kept either.
        if (!isVisible()) {
            QWidget* focused = QApplication::focusWidget();
            m_focusBefore = focused && focused->window() == window() ? focused : nullptr;
        }
        // The colours are read here, so an open palette keeps those it was made with.
        m_palette = new CorvelNavigationPalette(m_model, *mode, CorvelInk{CorvelThemeManager::shared().palette()}, this);
        place();
        show();
        raise();
        // A child added to a widget that is already visible needs its own show(), as happens on a
        // change of mode. Its showEvent then takes the focus and loads the items.
        m_palette->show();
    }
}

void CorvelNavigationPaletteOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(dimming)));
    if (!m_palette) {
        return;
    }
    // The panel's shadow: black at 0.38, 24 soft, 10 down.
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(m_palette->geometry()).translated(0, 10);
    constexpr int steps = 12;
    constexpr qreal radius = 24;
    // Twelve faint shapes, from 24 points beyond the panel down to 2, each at about 0.032. They
    // overlap more towards the panel, so the shadow fades outwards. The corner radius grows with
    // the spread to keep the outlines parallel.
    for (int i = steps; i >= 1; --i) {
        const qreal spread = radius * i / steps;
        QPainterPath path;
        path.addRoundedRect(panel.adjusted(-spread, -spread, spread, spread), CorvelNavigationPalette::cornerRadius + spread,
                            CorvelNavigationPalette::cornerRadius + spread);
        painter.fillPath(path, QColor::fromRgbF(0, 0, 0, float(0.38 / steps)));
    }
}

void CorvelNavigationPaletteOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Reached only by clicks beside the panel, which keeps its own. Just the mode is cleared here;
    // the focus and the palette itself are handled by sync().
    m_model.updateDocuments(
        [](CorvelWorkspaceDocumentsState& documents) { documents.navigationPaletteMode = std::nullopt; });
}

#include "moc_CorvelNavigationPalette.cpp"
