// The side-by-side diff view of the working-tree and Local History panes.
#include "CorvelGitWorkingTreeDiffView.h"

#include "CorvelElidedLabel.h"
#include "CorvelIconButton.h"
#include "CorvelSpinner.h"
#include "CorvelSplitter.h"
#include "CorvelSystemColors.h"
#include "CorvelVCSViewParts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <climits>

#include <algorithm>
#include <cmath>

using namespace CorvelVCSViewParts;

namespace CorvelDiffColours {
// paintEvent asks for this once per painted row, while the removed count in the header takes it
// only once, when its label is built.
QColor removed()
{
    return CorvelSystemColors::color(CorvelSystemColors::Name::red, true);
}
QColor added()
{
    return CorvelSystemColors::color(CorvelSystemColors::Name::green, true);
}
// A fixed green for the number in the header; changed cells use added() instead, so the two greens
// are set apart from each other.
QColor addedCount()
{
    return QColor(74, 222, 128);
}
}  // namespace CorvelDiffColours

namespace {

// The gap between the cells is as wide as the splitter, so the divider that layoutPanes lays over
// the rows covers the gap and no text.
constexpr int kGap = CorvelSplitter::thickness;
constexpr int kNumberColumn = 42;
constexpr int kNumberSpace = 8;

}  // namespace

// ---- rows ---------------------------------------------------------------------------

CorvelDiffRowsView::CorvelDiffRowsView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hiding the bar only removes it from sight: its value is still the scroll offset that
    // visibleRows and paintEvent read, and its range still limits scrolling.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(rowHeight);
}

// Scrolls back to the top only when another diff arrives. Being handed the diff already held, as
// happens when setInk replays the state, keeps the reader's place.
void CorvelDiffRowsView::setDiff(CorvelSharedDiff diff)
{
    if (m_diff.diff != diff.diff) {
        m_diff = std::move(diff);
        verticalScrollBar()->setValue(0);
    }
    updateScrollRange();
    viewport()->update();
}

void CorvelDiffRowsView::setWidths(double left, double right)
{
    m_left = left;
    m_right = right;
    viewport()->update();
}

// Scrolling is in pixels, not rows. With 100 rows of 20 and a viewport 500 high the total is 2000
// and the range 0 to 1500; a diff that fits gets 0 to 0. The product is taken in 64 bits and
// clamped to INT_MAX because the scroll bar holds an int.
void CorvelDiffRowsView::updateScrollRange()
{
    const qint64 rows = m_diff ? m_diff->rows.size() : 0;
    const qint64 total = rows * rowHeight;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(total - viewport()->height(), 0, INT_MAX)));
}

void CorvelDiffRowsView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

// A half-open range: the second index is one past the last row to draw. At offset 50 with a
// viewport 100 high, first is 50 / 20 = 2 and last is 150 / 20 + 1 = 8, so rows 2 to 7 are drawn,
// both partly visible ends included. The row count caps last, and the final max keeps the range
// from running backwards.
std::pair<qsizetype, qsizetype> CorvelDiffRowsView::visibleRows() const
{
    if (!m_diff) {
        return {0, 0};
    }
    const int top = verticalScrollBar()->value();
    const qsizetype first = top / rowHeight;
    const qsizetype last = std::min<qsizetype>(m_diff->rows.size(), (top + viewport()->height()) / rowHeight + 1);
    return {first, std::max(first, last)};
}

// Draws one side of one row. An absent line number or text leaves its part of the cell blank,
// which is how a row with one side only keeps the panes aligned. The clip stops anything drawn
// here from reaching the gap or the other pane.
void CorvelDiffRowsView::paintCell(QPainter& painter, const QRect& cell, const std::optional<int>& line,
                                   const std::optional<QString>& text, bool changed, const QColor& accent) const
{
    painter.save();
    painter.setClipRect(cell);
    if (changed) {
        painter.fillRect(cell, corvelFaded(accent, 0.13));
        // A stronger stripe, 2 pixels wide, marks the left edge of a changed cell on top of the
        // faint fill.
        painter.fillRect(QRect(cell.left(), cell.top(), 2, cell.height()), corvelFaded(accent, 0.75));
    }
    if (line) {
        painter.setFont(CorvelChromeFonts::monospaced(10));
        painter.setPen(CorvelWhite::at(0.3));
        painter.drawText(QRect(cell.left(), cell.top(), kNumberColumn, cell.height()), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(*line));
    }
    if (text && !text->isEmpty()) {
        const QFont font = CorvelChromeFonts::monospaced(11);
        painter.setFont(font);
        painter.setPen(CorvelWhite::at(0.88));
        const int x = cell.left() + kNumberColumn + kNumberSpace;
        // QRect::right() is left + width - 1, hence the + 1. A cell from 0 that is 300 wide puts
        // the text at 42 + 8 = 50 with 250 left for it; a cell narrower than 50 gives 0, not a
        // negative width.
        const int width = std::max(0, cell.right() + 1 - x);
        const QString prefix = text->left(shownPrefix);
        QString shown = QFontMetrics(font).elidedText(prefix, Qt::ElideRight, width);
        // When the cut prefix fits the cell whole, elidedText returns it without an ellipsis and
        // the line would look complete. Adding the ellipsis by hand shows that text is missing,
        // and eliding again covers a cell with no room for the extra character.
        if (prefix.size() < text->size() && shown == prefix) {
            shown = QFontMetrics(font).elidedText(prefix + QChar(0x2026), Qt::ElideRight, width);
        }
        painter.drawText(QRect(x, cell.top(), width, cell.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    painter.restore();
}

void CorvelDiffRowsView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    if (!m_diff) {
        return;
    }
    QPainter painter(viewport());
    const int top = verticalScrollBar()->value();
    const auto [first, last] = visibleRows();
    // Rounded in the same way as in layoutPanes, so the cells end where the column headers and the
    // divider do.
    const int left = int(std::lround(m_left));
    const int right = int(std::lround(m_right));
    for (qsizetype index = first; index < last; ++index) {
        const CorvelGitDiffRow& row = m_diff->rows[index];
        // The multiplication is done in qsizetype and only the small distance from the viewport's
        // top is narrowed to int.
        const int y = int(index * rowHeight - top);
        paintCell(painter, QRect(0, y, left, rowHeight), row.originalLine, row.originalText, row.originalChanged,
                  CorvelDiffColours::removed());
        paintCell(painter, QRect(left + kGap, y, right, rowHeight), row.workingLine, row.workingText,
                  row.workingChanged, CorvelDiffColours::added());
    }
}

// ---- the view -----------------------------------------------------------------------

CorvelGitWorkingTreeDiffView::Geometry CorvelGitWorkingTreeDiffView::geometry(double offeredWidth,
                                                                              double leftPaneWidth)
{
    // For an offered 1007 and a gap of 7, content is 1000, half 500, least 220 and greatestLeft
    // 780; a stored left width of 900 becomes 780 and leaves 220 on the right. An offered 300 is
    // raised to a content of 360, where half and least are both 180, so the panes are equal and
    // the divider has no room to move.
    Geometry g;
    g.content = std::max(offeredWidth - kGap, 360.0);
    g.half = g.content / 2;
    g.least = std::min(g.half, 220.0);
    g.greatestLeft = std::max(g.content - g.least, g.least);
    g.left = leftPaneWidth <= 0 ? g.half : std::min(std::max(leftPaneWidth, g.least), g.greatestLeft);
    g.right = std::max(g.content - g.left, g.least);
    return g;
}

namespace {

// Builds the title and path of one column. The new path label is handed back through the reference
// so that setState can fill it later; the column is its parent and owns it.
QWidget* columnHeader(const QString& title, CorvelElidedLabel*& path, QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* layout = new QHBoxLayout(column);
    layout->setContentsMargins(9, 0, 9, 0);
    layout->setSpacing(6);
    layout->addWidget(textLabel(title, CorvelChromeFonts::system(11, QFont::DemiBold), CorvelWhite::at(0.88), column));
    path = new CorvelElidedLabel(column);
    path->setFont(CorvelChromeFonts::monospaced(10.5));
    path->setColour(CorvelWhite::at(CorvelWhite::secondary));
    path->setElideMode(Qt::ElideMiddle);
    layout->addWidget(path, 1);
    layout->addSpacing(4);
    return column;
}

}  // namespace

CorvelGitWorkingTreeDiffView::CorvelGitWorkingTreeDiffView(const CorvelInk& ink, QString title, QString originalTitle,
                                                           QString workingTitle, bool showsHeader, QWidget* parent)
    : QWidget(parent), m_ink(ink), m_title(std::move(title))
{
    setObjectName(QStringLiteral("gitWorkingTreeDiffView"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_header = new HairlineBar(28, this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(10, 0, 10, 0);
    header->setSpacing(8);
    m_headerSymbol = symbolLabel(QStringLiteral("arrow.left.arrow.right"), 12, ink.palette.gold, m_header);
    header->addWidget(m_headerSymbol);
    header->addWidget(textLabel(m_title, CorvelChromeFonts::system(12, QFont::DemiBold), CorvelWhite::at(0.88), m_header));
    m_path = new CorvelElidedLabel(m_header);
    m_path->setFont(CorvelChromeFonts::monospaced(11));
    m_path->setColour(CorvelWhite::at(CorvelWhite::secondary));
    m_path->setElideMode(Qt::ElideMiddle);
    header->addWidget(m_path, 1);
    m_removed = textLabel(QString(), CorvelChromeFonts::system(13), corvelFaded(CorvelDiffColours::removed(), 0.9), m_header);
    m_added = textLabel(QString(), CorvelChromeFonts::system(13), CorvelDiffColours::addedCount(), m_header);
    header->addWidget(m_removed);
    header->addWidget(m_added);
    header->addStretch(0);
    header->addSpacing(8);
    m_closeButton = new CorvelIconButton(QStringLiteral("xmark"), tr("Close diff and return to the editor"), m_header);
    m_closeButton->setSymbolStyle(10, QFont::DemiBold);
    m_closeButton->setFixedSize(22, 20);
    m_closeButton->setColour(CorvelWhite::at(CorvelWhite::secondary));
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        // The callback is empty until setClose is called, and calling an empty std::function would
        // throw.
        if (m_close) {
            m_close();
        }
    });
    header->addWidget(m_closeButton);
    m_header->setVisible(showsHeader);
    stack->addWidget(m_header);

    m_body = new QStackedWidget(this);
    stack->addWidget(m_body, 1);
    m_empty = new QWidget(m_body);
    m_body->addWidget(m_empty);

    m_status = new QWidget(m_body);
    auto* status = new QVBoxLayout(m_status);
    status->setContentsMargins(24, 24, 24, 24);
    status->setSpacing(10);
    status->addStretch(1);
    m_spinner = new CorvelSpinner(m_status);
    status->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_statusSymbol = new QLabel(m_status);
    m_statusSymbol->setAlignment(Qt::AlignCenter);
    status->addWidget(m_statusSymbol, 0, Qt::AlignHCenter);
    m_statusTitle = textLabel(QString(), CorvelChromeFonts::system(13, QFont::DemiBold), CorvelWhite::at(0.88), m_status);
    m_statusTitle->setAlignment(Qt::AlignCenter);
    status->addWidget(m_statusTitle);
    m_statusDetail = textLabel(QString(), CorvelChromeFonts::system(11), CorvelWhite::at(CorvelWhite::secondary), m_status);
    m_statusDetail->setAlignment(Qt::AlignCenter);
    m_statusDetail->setWordWrap(true);
    m_statusDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->addWidget(m_statusDetail);
    status->addStretch(1);
    m_body->addWidget(m_status);

    m_twoPane = new QWidget(m_body);
    // The filter runs layoutPanes, which uses the rows, the columns and the divider without null
    // checks. They are all created before m_twoPane joins the stack below, where it can start to
    // receive resize and show events.
    m_twoPane->installEventFilter(this);
    m_columnHeader = new HairlineBar(28, m_twoPane);
    m_originalColumn = columnHeader(originalTitle, m_originalPath, m_columnHeader);
    m_workingColumn = columnHeader(workingTitle, m_workingPath, m_columnHeader);
    m_rows = new CorvelDiffRowsView(m_twoPane);
    m_divider = new CorvelSplitter(CorvelSplitter::Axis::columns, ink, m_twoPane);
    connect(m_divider, &CorvelSplitter::valueChanged, this, [this](qreal value) {
        // The dragged width becomes the stored one, and layoutPanes then moves the headers, the
        // rows and the divider together.
        m_leftPaneWidth = value;
        layoutPanes();
    });
    m_body->addWidget(m_twoPane);

    setAutoFillBackground(false);
    // Comes last because setState touches the header labels, the stack and the rows view, which
    // must all exist by then.
    setState(CorvelGitWorkingTreeDiffState::hidden());
}

void CorvelGitWorkingTreeDiffView::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    m_divider->setInk(ink);
    setSymbol(m_headerSymbol, QStringLiteral("arrow.left.arrow.right"), 12, ink.palette.gold);
    // The status symbol takes its gold from m_ink inside showStatus, so the current state is
    // replayed after the new ink is stored.
    setState(m_state);
    update();
}

// Serves both the loading and the failed phase; the flag picks the symbol with its colour and
// whether the spinner shows.
void CorvelGitWorkingTreeDiffView::showStatus(bool loading, const QString& title, const QString& detail)
{
    m_spinner->setVisible(loading);
    setSymbol(m_statusSymbol, loading ? QStringLiteral("arrow.triangle.2.circlepath")
                                      : QStringLiteral("exclamationmark.triangle"),
              24, loading ? m_ink.palette.gold : CorvelSystemColors::color(CorvelSystemColors::Name::orange, true));
    m_statusTitle->setText(title);
    m_statusDetail->setText(detail);
    m_body->setCurrentWidget(m_status);
}

void CorvelGitWorkingTreeDiffView::setState(const CorvelGitWorkingTreeDiffState& state)
{
    m_state = state;
    using Phase = CorvelGitWorkingTreeDiffState::Phase;
    // The path and the counts in the header need both the phase and a diff; in other states they
    // are hidden, so numbers of an earlier diff don't linger there.
    const bool loaded = state.phase == Phase::loaded && state.diff;
    m_path->setVisible(loaded);
    m_removed->setVisible(loaded);
    m_added->setVisible(loaded);
    switch (state.phase) {
    case Phase::hidden:
        m_body->setCurrentWidget(m_empty);
        // An empty diff makes the rows view let go of the one it held and sets its scroll range to
        // 0.
        m_rows->setDiff({});
        break;
    case Phase::loading:
        showStatus(true, tr("Loading diff…"), state.path);
        m_rows->setDiff({});
        break;
    case Phase::failed:
        showStatus(false, tr("Diff unavailable"), state.path + u'\n' + state.message);
        m_rows->setDiff({});
        break;
    case Phase::loaded:
        if (!state.diff) {
            m_body->setCurrentWidget(m_empty);
            break;
        }
        m_path->setText(state.diff->path);
        m_removed->setText(QStringLiteral("\u2212") + QString::number(state.diff->removedLines));
        m_added->setText(QStringLiteral("+") + QString::number(state.diff->addedLines));
        m_originalPath->setText(state.diff->originalPath);
        m_workingPath->setText(state.diff->path);
        m_rows->setDiff(state.diff);
        m_body->setCurrentWidget(m_twoPane);
        // Must follow setCurrentWidget: layoutPanes picks the first left width only while
        // m_twoPane is visible.
        layoutPanes();
        break;
    }
}

void CorvelGitWorkingTreeDiffView::layoutPanes()
{
    const double width = m_twoPane->width();
    const double height = m_twoPane->height();
    // The first layout with a real width stores half the content as the left width. From then on
    // the left pane keeps its size and the right one takes up the change: 1007 offered gives 500
    // and 500, and widening to 1207 gives 500 and 700.
    if (m_leftPaneWidth <= 0 && m_twoPane->isVisible() && width > 0) {
        m_leftPaneWidth = geometry(width, 0).content / 2;
    }
    const Geometry g = geometry(width, m_leftPaneWidth);
    const int left = int(std::lround(g.left));
    const int right = int(std::lround(g.right));
    // geometry never goes below a content of 360, so in a narrow window the bar and the rows are
    // wider than m_twoPane and are cut off at its right edge.
    m_columnHeader->setGeometry(0, 0, int(std::lround(g.content)) + kGap, 28);
    // The columns are 27 high in a bar of 28, which leaves the bar's bottom pixel row uncovered.
    m_originalColumn->setGeometry(0, 0, left, 27);
    m_workingColumn->setGeometry(left + kGap, 0, right, 27);
    m_rows->setGeometry(0, 28, int(std::lround(g.content)) + kGap, std::max(0, int(height) - 28));
    m_rows->setWidths(g.left, g.right);
    // These are the limits geometry clamps left to, so the value set below lies inside the range.
    m_divider->setRange(g.least, g.greatestLeft);
    m_divider->setReset(g.half);
    m_divider->setValue(g.left);
    m_divider->setGeometry(left, 0, kGap, int(height));
    // The rows view and the column header both span the gap, so the divider has to lie above them
    // to be seen and grabbed.
    m_divider->raise();
}

bool CorvelGitWorkingTreeDiffView::eventFilter(QObject* watched, QEvent* event)
{
    // Show is watched as well as Resize because the size may already be final while the pane is
    // hidden, when no left width is chosen. The event is only observed and goes on to m_twoPane.
    if (watched == m_twoPane && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        layoutPanes();
    }
    return QWidget::eventFilter(watched, event);
}

// Paints the background for the whole view; the rows viewport doesn't fill its own, so this canvas
// shows behind the unchanged rows.
void CorvelGitWorkingTreeDiffView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), m_ink.palette.canvas);
}

#include "moc_CorvelGitWorkingTreeDiffView.cpp"
