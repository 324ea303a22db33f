/*
 * Draws and drives the lists of installed packages and search results, which share one model, one
 * delegate and one view. The model holds either results or entries, with a selected and an
 * updating mark for each row. For painting, the delegate copies a row's data and marks into a
 * small row value that draws itself. The view turns mouse positions into signals with row numbers
 * and runs a timer for the spinner while some row is updating. Painting, clicks and tooltips must
 * agree on the same row inset and slotRect(), or the upgrade button would not react where it is
 * drawn.
 */
#include "CorvelPackageRows.h"

#include "CorvelLocalBar.h"
#include "CorvelPackageRules.h"
#include "CorvelPlainText.h"
#include "CorvelSymbols.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>

namespace {

constexpr qreal kNamePoints = 11;
constexpr qreal kVersionPoints = 10.5;
constexpr qreal kSummaryPoints = 10;
constexpr qreal kSymbolPoints = 11;
constexpr int kPadding = 8;
constexpr int kSpace = 6;
// Steps in one turn of the spinner, and also its steps per second. It should divide 360: at 24 a
// step is exactly 15 degrees, while a remainder lost in the integer division would show as a jump
// at the end of each turn.
constexpr int kSpinnerTurn = 24;

// Spaces and tabs, not line breaks, at both ends.
QString trimBlanks(const QString& line)
{
    // The bounds close in on the text from both sides: "  a" followed by a tab ends with start 2
    // and end 3, which gives "a".
    qsizetype start = 0;
    qsizetype end = line.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(line.at(start))) {
        ++start;
    }
    // Testing against start keeps a line of blanks within bounds: the first loop has already moved
    // start up to end, so nothing is left to trim and the result is empty.
    while (end > start && blank(line.at(end - 1))) {
        --end;
    }
    return line.mid(start, end - start);
}

bool startsNumeric(const QString& text)
{
    if (text.isEmpty()) {
        return false;
    }
    // A character with the Unicode numeric property, such as a digit.
    const char32_t first = text.at(0).isHighSurrogate() && text.size() > 1
                               ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                               : text.at(0).unicode();
    // Numbers beyond 0 to 9 count too, since QChar::isNumber() covers the Unicode number
    // categories. "1.26" passes, "v1.26" does not.
    return QChar::isNumber(first);
}

void clipRow(QPainter& painter, const QRectF& row)
{
    QPainterPath path;
    path.addRoundedRect(row, CorvelPackageRow::cornerRadius, CorvelPackageRow::cornerRadius);
    // Replaces the painter's clip, so the caller must save the painter before and restore it
    // after; otherwise the next row would be cut to this one's shape.
    painter.setClipPath(path);
}

void paintSelection(QPainter& painter, const QRectF& row, const CorvelInk& ink, const std::optional<QColor>& fill,
                    bool selected)
{
    // The fill goes first so that the selection edge lies on top of it.
    if (fill) {
        painter.fillRect(row, *fill);
    }
    if (selected) {
        CorvelSelectionEdge::paint(painter, row, ink, 2, CorvelPackageRow::cornerRadius);
    }
}

void drawText(QPainter& painter, const QRectF& frame, const QString& text, const QFont& font, const QColor& colour)
{
    painter.setFont(font);
    painter.setPen(colour);
    // Shortened to the frame's width with an ellipsis at the end; a frame of width 0 leaves no
    // room for the text.
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, frame.width());
    painter.drawText(frame, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// A small turning arc for the row being installed or updated.
void paintSpinner(QPainter& painter, const QRectF& slot, int step)
{
    const qreal side = 10;
    // A square centred in the slot, so the circle stays round whatever the slot's proportions.
    const QRectF circle(slot.center().x() - side / 2, slot.center().y() - side / 2, side, side);
    QPen track(CorvelWhite::at(CorvelWhite::hairline * 2), 1.5);
    painter.setPen(track);
    painter.drawEllipse(circle);
    QPen arc(CorvelWhite::at(CorvelWhite::primary), 1.5);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise. The minus sign makes the arc
    // turn clockwise: step 6 starts it at -6 * 16 * 15 = -1440, a quarter turn on, and its length
    // stays at 90 degrees.
    painter.drawArc(circle, -step * 16 * (360 / kSpinnerTurn), 90 * 16);
}

}  // namespace

// ---- CorvelPackageEntry ------------------------------------------------------

CorvelPackageEntry CorvelPackageEntry::fromLine(const QString& line)
{
    CorvelPackageEntry entry;
    // The id keeps the line as it came, blanks included; only the name and the version are cut
    // from the trimmed text.
    entry.id = line;
    const QString text = trimBlanks(line);
    entry.name = text;
    // The first space is tried before a dash. "numpy 1.26.4" gives numpy and 1.26.4. In "foo
    // bar-1.0" the part after the space starts with a letter, so the dash decides and the name is
    // "foo bar".
    const qsizetype blank = text.indexOf(u' ');
    if (blank >= 0) {
        const QString after = text.mid(blank + 1);
        if (startsNumeric(after)) {
            entry.name = text.left(blank);
            entry.installedVersion = after;
            return entry;
        }
    }
    // The last dash is taken because names may hold dashes themselves: "foo-bar-2.0" gives foo-bar
    // and 2.0. In "scikit-learn" the part after the dash is no number, so the whole text stays the
    // name and no version is set.
    const qsizetype dash = text.lastIndexOf(u'-');
    if (dash >= 0) {
        const QString after = text.mid(dash + 1);
        if (startsNumeric(after)) {
            entry.name = text.left(dash);
            entry.installedVersion = after;
        }
    }
    return entry;
}

CorvelPackageEntry CorvelPackageEntry::fromPackage(const CorvelExternalHelperClient::PythonPackage& package)
{
    // The id is lower-cased, so it does not depend on how the name is written. Without a known
    // latest version the installed one stands in for it, and hasUpgrade() is then false.
    return {package.name.toLower(), package.name, package.version, package.latestVersion.value_or(package.version)};
}

bool CorvelPackageEntry::hasUpgrade() const
{
    // Any difference between the two texts counts; the versions are not ordered. An entry made by
    // fromLine() has no latest version and so never has an upgrade.
    return installedVersion && latestVersion && *installedVersion != *latestVersion;
}

// ---- CorvelPackageRow --------------------------------------------------------

QString CorvelPackageRow::upgradeToolTip(const CorvelPackageEntry& entry)
{
    return CorvelPackageRules::updateToolTip(entry.name, entry.latestVersion.value_or(QString()));
}

QRect CorvelPackageRow::slotRect(const QRect& row)
{
    // QRect::right() is the last column inside the rectangle, hence the + 1. A row at 0 with width
    // 300 has right() 299, and its slot ends just before 292, 8 points from the edge.
    return {row.right() - kPadding - slotWidth + 1, row.top(), slotWidth, row.height()};
}

QColor CorvelPackageRow::latestColour() const
{
    return entry.hasUpgrade() ? ink.palette.gold : CorvelWhite::at(CorvelWhite::tertiary);
}

QColor CorvelPackageRow::installedColour() const
{
    return CorvelWhite::at(entry.installedVersion ? CorvelWhite::primary : CorvelWhite::tertiary);
}

QColor CorvelPackageRow::symbolColour() const
{
    // Selection outranks hovering here and in background(), so moving the pointer over a selected
    // row does not change its look.
    if (selected) {
        return ink.palette.gold;
    }
    return CorvelWhite::at(hovering ? CorvelWhite::secondary : CorvelWhite::tertiary);
}

std::optional<QColor> CorvelPackageRow::background() const
{
    if (selected) {
        return corvelFaded(ink.palette.gold, 0.17);
    }
    if (hovering) {
        return CorvelWhite::at(CorvelWhite::hover);
    }
    return std::nullopt;
}

void CorvelPackageRow::paint(QPainter& painter, const QRect& rect, int spinnerStep) const
{
    // The clip, pen and font set below must not reach the next row; the matching restore is at the
    // end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF row(rect);
    clipRow(painter, row);
    paintSelection(painter, row, ink, background(), selected);

    // The columns are placed from the right edge: slot, latest version, installed version. The
    // name gets what is left, so only its width changes with the list's and the versions line up
    // from row to row.
    const QRect slot = slotRect(rect);
    const qreal symbolSide = CorvelSymbols::side(kSymbolPoints);
    qreal x = rect.left() + kPadding;
    CorvelSymbols::paint(painter, QRectF(x, row.center().y() - symbolSide / 2, symbolSide, symbolSide),
                         QStringLiteral("shippingbox"), kSymbolPoints, symbolColour());
    x += symbolSide + kSpace;
    const qreal latestLeft = slot.left() - kSpace - versionColumn;
    const qreal installedLeft = latestLeft - columnGap - versionColumn;
    const QFont mono = CorvelChromeFonts::monospaced(kVersionPoints);
    // In a narrow list the space before the installed column can run out; the width then stops at
    // 0 instead of turning negative.
    drawText(painter, QRectF(x, row.top(), std::max<qreal>(installedLeft - 12 - x, 0), row.height()), entry.name,
             CorvelChromeFonts::system(kNamePoints), CorvelWhite::at(CorvelWhite::primary));
    drawText(painter, QRectF(installedLeft, row.top(), versionColumn, row.height()),
             entry.installedVersion.value_or(QStringLiteral("\u2014")), mono, installedColour());
    drawText(painter, QRectF(latestLeft, row.top(), versionColumn, row.height()),
             entry.latestVersion.value_or(QStringLiteral("\u2014")), mono, latestColour());

    // The spinner takes the slot before the upgrade symbol is considered, so an updating row never
    // shows both.
    if (isUpdating) {
        paintSpinner(painter, slot, spinnerStep);
    } else if (showsUpgradeButton()) {
        CorvelSymbols::paint(painter, QRectF(slot), QStringLiteral("arrow.up.circle"), 12, ink.palette.gold);
    }
    painter.restore();
}

// ---- CorvelPackageSearchRow --------------------------------------------------

void CorvelPackageSearchRow::paint(QPainter& painter, const QRect& rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF row(rect);
    clipRow(painter, row);
    paintSelection(painter, row, ink,
                   selected ? std::optional<QColor>(corvelFaded(ink.palette.gold, 0.17)) : std::nullopt, selected);

    const qreal symbolSide = CorvelSymbols::side(kSymbolPoints);
    qreal x = rect.left() + kPadding;
    CorvelSymbols::paint(painter, QRectF(x, row.center().y() - symbolSide / 2, symbolSide, symbolSide),
                         QStringLiteral("shippingbox.fill"), kSymbolPoints, ink.palette.gold);
    x += symbolSide + kSpace;
    const QFont mono = CorvelChromeFonts::monospaced(kVersionPoints);
    // Unlike the installed rows, the version column is as wide as its own text, and a result
    // without a version leaves that width to the name.
    const qreal versionWidth =
        result.latestVersion.isEmpty() ? 0 : QFontMetricsF(mono).horizontalAdvance(result.latestVersion);
    const qreal versionLeft = row.right() - kPadding - versionWidth;
    const qreal textWidth = std::max<qreal>(versionLeft - 8 - x, 0);
    const QFont nameFont = CorvelChromeFonts::system(kNamePoints, QFont::Medium);
    if (result.summary.isEmpty()) {
        drawText(painter, QRectF(x, row.top(), textWidth, row.height()), result.name, nameFont,
                 CorvelWhite::at(CorvelWhite::primary));
    } else {
        // With a summary the row is split in two. At a height of 40 the name gets 2 to 20 and the
        // summary 20 to 38, which leaves 2 points free at the top and bottom.
        const qreal half = row.height() / 2;
        drawText(painter, QRectF(x, row.top() + 2, textWidth, half - 2), result.name, nameFont,
                 CorvelWhite::at(CorvelWhite::primary));
        drawText(painter, QRectF(x, row.top() + half, textWidth, half - 2), result.summary,
                 CorvelChromeFonts::system(kSummaryPoints), CorvelWhite::at(CorvelWhite::tertiary));
    }
    if (!result.latestVersion.isEmpty()) {
        // One point wider than measured, so that rounding does not make drawText() shorten a
        // version that just fits.
        drawText(painter, QRectF(versionLeft, row.top(), versionWidth + 1, row.height()), result.latestVersion, mono,
                 CorvelWhite::at(CorvelWhite::secondary));
    }
    painter.restore();
}

// ---- CorvelPackageListModel --------------------------------------------------

void CorvelPackageListModel::setResults(const QList<CorvelExternalHelperClient::PythonPackageSearchResult>& results,
                                        const std::optional<QString>& selectedName)
{
    QList<bool> selected;
    for (const auto& result : results) {
        // Letter case is ignored, so a name typed as "Flask" marks the result "flask". Without a
        // selected name no row is marked.
        selected.append(selectedName && result.name.compare(*selectedName, Qt::CaseInsensitive) == 0);
    }
    // Search results have no updating state, but the list still needs one mark per row to stay in
    // step with the rows.
    replace(results, selected, QList<bool>(results.size(), false));
}

void CorvelPackageListModel::setEntries(const QList<CorvelPackageEntry>& entries,
                                        const std::optional<QString>& selectedName,
                                        const std::optional<QString>& updatingName)
{
    QList<bool> selected;
    QList<bool> updating;
    for (const auto& entry : entries) {
        selected.append(selectedName && entry.name.compare(*selectedName, Qt::CaseInsensitive) == 0);
        // The updating name must match exactly, unlike the selected one.
        updating.append(updatingName && entry.name == *updatingName);
    }
    replace(entries, selected, updating);
}

void CorvelPackageListModel::replace(std::variant<Results, Entries> rows, QList<bool> selected, QList<bool> updating)
{
    // Results and entries are different alternatives of the variant, so switching between them
    // counts as a change even when both lists are empty.
    if (rows == m_rows) {
        // Same rows: only their marks may have changed; the view keeps its
        // scroll position and hover.
        if (selected != m_selected || updating != m_updating) {
            m_selected = std::move(selected);
            m_updating = std::move(updating);
            if (rowCount() > 0) {
                // No roles are named, which tells the view that all of them may have changed. The
                // signal also lets the view start or stop its spinner.
                Q_EMIT dataChanged(index(0), index(rowCount() - 1));
            }
        }
        return;
    }
    // Rows and marks are exchanged together inside the reset, so a view never reads new rows with
    // old marks.
    beginResetModel();
    m_rows = std::move(rows);
    m_selected = std::move(selected);
    m_updating = std::move(updating);
    endResetModel();
}

const CorvelExternalHelperClient::PythonPackageSearchResult* CorvelPackageListModel::result(int row) const
{
    // Null when the model holds entries or the row is out of range. The pointer leads into the
    // model's own list and must not be kept past the next change of rows.
    const auto* results = std::get_if<Results>(&m_rows);
    return results && row >= 0 && row < results->size() ? &results->at(row) : nullptr;
}

const CorvelPackageEntry* CorvelPackageListModel::entry(int row) const
{
    // The counterpart of result(): for a valid row, exactly one of the two is not null.
    const auto* entries = std::get_if<Entries>(&m_rows);
    return entries && row >= 0 && row < entries->size() ? &entries->at(row) : nullptr;
}

bool CorvelPackageListModel::isSelected(int row) const
{
    // The range test lets callers pass -1, as an invalid index does, and get false.
    return row >= 0 && row < m_selected.size() && m_selected.at(row);
}

bool CorvelPackageListModel::isUpdating(int row) const
{
    return row >= 0 && row < m_updating.size() && m_updating.at(row);
}

int CorvelPackageListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the root has rows, and an item has no children.
    if (parent.isValid()) {
        return 0;
    }
    return int(std::visit([](const auto& rows) { return rows.size(); }, m_rows));
}

QVariant CorvelPackageListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case NameRole:
        // Whichever list is held answers; the other lookup gives null. An invalid index finds
        // neither and yields an empty value.
        if (const auto* found = result(row)) {
            return found->name;
        }
        if (const auto* found = entry(row)) {
            return found->name;
        }
        return {};
    case Qt::AccessibleDescriptionRole:
        // The painted version column, for a screen reader.
        if (const auto* found = entry(row)) {
            return found->installedVersion.value_or(QString());
        }
        return {};
    case SelectedRole:
        return isSelected(row);
    case UpdatingRole:
        return isUpdating(row);
    default:
        return {};
    }
}

// ---- CorvelPackageRowDelegate ------------------------------------------------

CorvelPackageRowDelegate::CorvelPackageRowDelegate(const CorvelInk& ink, QObject* parent)
    : QStyledItemDelegate(parent), m_ink(ink)
{
}

CorvelPackageRow CorvelPackageRowDelegate::packageRow(const CorvelPackageListModel& model, int row,
                                                      bool hovering) const
{
    // The entry is copied, so the row value stays usable even if the model is refilled. A row that
    // is not found gives an empty entry with its marks off.
    CorvelPackageRow shown;
    if (const auto* entry = model.entry(row)) {
        shown.entry = *entry;
    }
    shown.ink = m_ink;
    shown.selected = model.isSelected(row);
    shown.isUpdating = model.isUpdating(row);
    shown.hovering = hovering;
    return shown;
}

CorvelPackageSearchRow CorvelPackageRowDelegate::searchRow(const CorvelPackageListModel& model, int row) const
{
    CorvelPackageSearchRow shown;
    if (const auto* result = model.result(row)) {
        shown.result = *result;
    }
    shown.ink = m_ink;
    shown.selected = model.isSelected(row);
    return shown;
}

QSize CorvelPackageRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const CorvelPackageListModel*>(index.model());
    if (model && model->holdsResults()) {
        const auto* result = model->result(index.row());
        // The height must follow the same test as the painting: a second line is reserved only
        // when there is a summary to draw on it.
        return {option.rect.width(), result && !result->summary.isEmpty() ? CorvelPackageSearchRow::twoLineHeight
                                                                           : CorvelPackageSearchRow::oneLineHeight};
    }
    return {option.rect.width(), CorvelPackageRow::rowHeight};
}

void CorvelPackageRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    // A model of another type, such as a proxy put in between, fails the cast and its rows stay
    // blank.
    const auto* model = qobject_cast<const CorvelPackageListModel*>(index.model());
    if (!model) {
        return;
    }
    // The inset of 4 at both sides is repeated in helpEvent() and clickAt(); change all three
    // together.
    const QRect row = option.rect.adjusted(4, 0, -4, 0);
    if (model->holdsResults()) {
        searchRow(*model, index.row()).paint(*painter, row);
    } else {
        // The hovered row is known only to the view, so the delegate asks it; drawn by another
        // widget, no row counts as hovered.
        const auto* view = qobject_cast<const CorvelPackageListView*>(option.widget);
        packageRow(*model, index.row(), view && view->hoveredRow() == index.row()).paint(*painter, row, m_spinnerStep);
    }
}

bool CorvelPackageRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                         const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const auto* model = qobject_cast<const CorvelPackageListModel*>(index.model());
    if (model && !model->holdsResults() && event->type() == QEvent::ToolTip) {
        // The row is built as for painting, so the tooltip appears only where the button itself is
        // shown. Hovering plays no part in that and is passed as false.
        const CorvelPackageRow row = packageRow(*model, index.row(), false);
        if (row.showsUpgradeButton() &&
            CorvelPackageRow::slotRect(option.rect.adjusted(4, 0, -4, 0)).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), CorvelPlainText::toolTip(CorvelPackageRow::upgradeToolTip(row.entry)),
                               view);
            return true;
        }
    }
    // Everywhere else a tooltip left over from another row is taken down. Returning true ends the
    // handling here.
    QToolTip::hideText();
    event->ignore();
    return true;
}

// ---- CorvelPackageListView ---------------------------------------------------

CorvelPackageListView::CorvelPackageListView(const CorvelInk& ink, QWidget* parent) : QListView(parent)
{
    m_model = new CorvelPackageListModel(this);
    m_delegate = new CorvelPackageRowDelegate(ink, this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    // Qt's own selection is switched off: the selected row is a mark in the model, set from
    // outside, and a click only sends a signal.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, moves arrive only while a button is held and the hover mark would not
    // follow the pointer.
    setMouseTracking(true);
    setViewportMargins(0, 3, 0, 3);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    m_spinner = new QTimer(this);
    // 1000 / 24 gives 41 milliseconds, so a full turn takes just under a second.
    m_spinner->setInterval(1000 / kSpinnerTurn);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        // Runs from 0 to 23 and back to 0. The delegate must have the new step before the repaint
        // is requested, as it is the delegate that draws it.
        m_step = (m_step + 1) % kSpinnerTurn;
        m_delegate->setSpinnerStep(m_step);
        viewport()->update();
    });
    // Both signals are needed: replace() resets the model when the rows change, but reports only
    // changed data when just the marks do.
    connect(m_model, &QAbstractItemModel::modelReset, this, &CorvelPackageListView::followSpinner);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &CorvelPackageListView::followSpinner);
}

void CorvelPackageListView::followSpinner()
{
    bool updating = false;
    // One updating row is enough, so the search ends at the first.
    for (int row = 0; row < m_model->rowCount() && !updating; ++row) {
        updating = m_model->isUpdating(row);
    }
    // A running timer is left alone, since starting it again would restart its interval and make
    // the spinner stutter. It stops once nothing is updating, so an idle list is not repainted all
    // the time.
    if (updating && !m_spinner->isActive()) {
        m_spinner->start();
    } else if (!updating) {
        m_spinner->stop();
    }
}

void CorvelPackageListView::clickAt(const QPoint& point)
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) {
        return;
    }
    const int row = index.row();
    if (!m_model->holdsResults()) {
        // Only entries have a slot; a search result reacts as a whole. The rectangle is the
        // painted one, inset included, in the viewport's coordinates like the point.
        if (CorvelPackageRow::slotRect(visualRect(index).adjusted(4, 0, -4, 0)).contains(point)) {
            // The trailing slot: the upgrade button when one shows, else
            // nothing (a spinner or the empty space).
            if (m_delegate->packageRow(*m_model, row, false).showsUpgradeButton()) {
                Q_EMIT upgradeClicked(row);
            }
            return;
        }
    }
    Q_EMIT rowClicked(row);
}

void CorvelPackageListView::mousePressEvent(QMouseEvent* event)
{
    // Rows are not Qt selections; the click is handled on release.
    event->accept();
}

void CorvelPackageListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The row under the pointer at release is the one that gets the click; other buttons do
        // nothing here.
        clickAt(event->position().toPoint());
    }
    event->accept();
}

void CorvelPackageListView::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // -1 stands for no row, as when the pointer is below the last one.
    setHovered(index.isValid() ? index.row() : -1);
    QListView::mouseMoveEvent(event);
}

void CorvelPackageListView::leaveEvent(QEvent* event)
{
    // No further move arrives once the pointer has left, so the mark would otherwise stay on the
    // last row.
    setHovered(-1);
    QListView::leaveEvent(event);
}

void CorvelPackageListView::contextMenuEvent(QContextMenuEvent* event)
{
    // Delivered through the viewport: the position is the viewport's.
    const QModelIndex index = indexAt(event->pos());
    // Outside the rows no menu is requested. The signal carries the global position, where a menu
    // can be opened directly.
    if (index.isValid()) {
        Q_EMIT menuRequested(index.row(), event->globalPos());
    }
}

void CorvelPackageListView::setHovered(int row)
{
    // Moves within one row change nothing, so the viewport is repainted only when the pointer
    // crosses to another row or leaves.
    if (row != m_hovered) {
        m_hovered = row;
        viewport()->update();
    }
}

#include "moc_CorvelPackageRows.cpp"
