// The Local History pane of a project window's editor area.
#include "CorvelLocalHistoryView.h"

#include "CorvelElidedLabel.h"
#include "CorvelGitWorkingTreeDiffView.h"
#include "CorvelIconButton.h"
#include "CorvelSpinner.h"
#include "CorvelVCSDates.h"
#include "CorvelVCSViewParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

using namespace CorvelVCSViewParts;

// ---- rows -----------------------------------------------------------------------------

void CorvelLocalHistoryRows::setSnapshots(const QList<CorvelLocalHistorySnapshot>& snapshots,
                                          const std::optional<QString>& selectedID)
{
    // The size test must come first: std::equal reads as many entries from m_snapshots as the new
    // list has. Rows count as the same when their hashes match in the same order, so a list that
    // differs just in a version's content or save time does not reset the model.
    const bool sameRows = snapshots.size() == m_snapshots.size() &&
                          std::equal(snapshots.begin(), snapshots.end(), m_snapshots.begin(),
                                     [](const auto& a, const auto& b) { return a.contentHash == b.contentHash; });
    if (!sameRows) {
        // The selection changes inside the reset too, so a view that reads the rows afterwards
        // finds the new versions together with their own mark. A reset makes attached views drop
        // their indexes and current item, which is why the equal case below avoids it.
        beginResetModel();
        m_snapshots = snapshots;
        m_selectedID = selectedID;
        endResetModel();
        return;
    }
    // The list is still replaced when the hashes match, because other fields may be new. No roles
    // are named in the signal, so views refresh all of them, the moved selection mark included.
    m_snapshots = snapshots;
    m_selectedID = selectedID;
    // An empty list has no last row: index(-1) would be invalid.
    if (!m_snapshots.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(m_snapshots.size()) - 1));
    }
}

int CorvelLocalHistoryRows::rowCount(const QModelIndex& parent) const
{
    // The model is flat. A valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_snapshots.size());
}

QString CorvelLocalHistoryRows::dateLine(const CorvelLocalHistorySnapshot& snapshot)
{
    return CorvelVCSDates::mediumDateTime(snapshot.savedAt);
}

QString CorvelLocalHistoryRows::hashLine(const CorvelLocalHistorySnapshot& snapshot)
{
    return snapshot.contentHash.left(10);
}

QVariant CorvelLocalHistoryRows::data(const QModelIndex& index, int role) const
{
    // An index held from an earlier, longer list may point past the end, so it gets an empty
    // value.
    if (!index.isValid() || index.row() >= m_snapshots.size()) {
        return {};
    }
    const CorvelLocalHistorySnapshot& snapshot = m_snapshots[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return dateLine(snapshot);
    // Both roles give the whole hash. A click sends HashRole on to selectSnapshot, so shortening
    // it here would break the match against the full contentHash; shortening for display is left
    // to the delegate.
    case Qt::ToolTipRole:
    case HashRole:
        return snapshot.contentHash;
    case SelectedRole:
        // With no selection the empty optional differs from any hash, so the row is unmarked.
        return m_selectedID == snapshot.contentHash;
    default:
        return {};
    }
}

namespace {

// Top inset, date line, gap, hash line and bottom inset: 46 in all. paint() repeats the 15, 3 and
// 14, so a change to a line's height belongs in both places.
constexpr int kRowHeight = 7 + 15 + 3 + 14 + 7;

class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(const CorvelInk& ink, QObject* parent) : QStyledItemDelegate(parent), m_ink(ink) {}

    // The height is the same for all rows, which the list relies on through setUniformItemSizes.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        Q_UNUSED(index)
        return QSize(option.rect.width(), kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view uses one painter for many rows, so font, pen and antialiasing set here must not
        // carry over to the next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(option.rect).adjusted(0, 1, 0, -1);
        // The mark is read from the model and not from option.state, since the list runs with
        // NoSelection and never reports a row as selected.
        if (index.data(CorvelLocalHistoryRows::SelectedRole).toBool()) {
            QPainterPath path;
            path.addRoundedRect(frame, 6, 6);
            painter->fillPath(path, corvelFaded(m_ink.palette.gold, 0.14));
        }
        const QRectF text = frame.adjusted(9, 7, -9, -7);
        painter->setFont(CorvelChromeFonts::system(11, QFont::Medium));
        painter->setPen(CorvelWhite::at(0.88));
        painter->drawText(QRectF(text.left(), text.top(), text.width(), 15), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        painter->setFont(CorvelChromeFonts::monospaced(10));
        painter->setPen(CorvelWhite::at(CorvelWhite::secondary));
        // The second line starts 18 below the first: 15 for the date and 3 for the gap.
        painter->drawText(QRectF(text.left(), text.top() + 18, text.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(CorvelLocalHistoryRows::HashRole).toString().left(10));
        painter->restore();
    }

private:
    CorvelInk m_ink;
};

}  // namespace

// ---- the pane -------------------------------------------------------------------------

CorvelLocalHistoryView::CorvelLocalHistoryView(const CorvelInk& ink, Actions actions, QWidget* parent)
    : QWidget(parent), m_ink(ink), m_actions(std::move(actions))
{
    // Builds the header, then the three pages of the body, of which the stack shows one at a time.
    // setState() touches widgets from all of these, so the call to it has to stay last.
    setObjectName(QStringLiteral("localHistoryView"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* header = new HairlineBar(28, this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    row->addWidget(symbolLabel(QStringLiteral("clock.arrow.circlepath"), 12, ink.palette.gold, header));
    row->addWidget(textLabel(tr("Local History"), CorvelChromeFonts::system(12, QFont::DemiBold), CorvelWhite::at(0.88), header));
    m_path = new CorvelElidedLabel(header);
    m_path->setFont(CorvelChromeFonts::monospaced(11));
    m_path->setColour(CorvelWhite::at(CorvelWhite::secondary));
    m_path->setElideMode(Qt::ElideMiddle);
    // The path takes all spare width, which pushes the buttons to the right edge; eliding in the
    // middle keeps both the start of the path and the file name readable.
    row->addWidget(m_path, 1);
    row->addSpacing(8);
    m_copy = new QPushButton(tr("Copy"), header);
    m_copy->setToolTip(tr("Copy the selected saved version"));
    m_restore = new QPushButton(tr("Restore"), header);
    m_restore->setToolTip(tr("Restore the selected version and keep the current file in Local History"));
    for (QPushButton* button : {m_copy, m_restore}) {
        button->setFont(CorvelChromeFonts::system(12));
        button->setFixedHeight(22);
        row->addWidget(button);
    }
    connect(m_copy, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so an action left unset makes its control do
        // nothing. The other handlers test for the same reason.
        if (m_actions.copySnapshot) {
            m_actions.copySnapshot();
        }
    });
    connect(m_restore, &QPushButton::clicked, this, [this] {
        if (m_actions.restoreSnapshot) {
            m_actions.restoreSnapshot();
        }
    });
    m_closeButton = new CorvelIconButton(QStringLiteral("xmark"), tr("Close Local History and return to the editor"), header);
    m_closeButton->setSymbolStyle(10, QFont::DemiBold);
    m_closeButton->setFixedSize(22, 20);
    m_closeButton->setColour(CorvelWhite::at(CorvelWhite::secondary));
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        if (m_actions.close) {
            m_actions.close();
        }
    });
    row->addWidget(m_closeButton);
    stack->addWidget(header);

    m_body = new QStackedWidget(this);
    stack->addWidget(m_body, 1);
    m_empty = new QWidget(m_body);
    m_body->addWidget(m_empty);

    // One page serves loading, failure and an empty history; showMessage() fills it. The stretches
    // above and below keep its content vertically centred.
    m_message = new QWidget(m_body);
    auto* message = new QVBoxLayout(m_message);
    message->setContentsMargins(24, 24, 24, 24);
    message->setSpacing(10);
    message->addStretch(1);
    m_spinner = new CorvelSpinner(m_message);
    message->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_messageSymbol = new QLabel(m_message);
    m_messageSymbol->setAlignment(Qt::AlignCenter);
    message->addWidget(m_messageSymbol, 0, Qt::AlignHCenter);
    m_messageTitle = textLabel(QString(), CorvelChromeFonts::system(13, QFont::DemiBold), CorvelWhite::at(0.88), m_message);
    m_messageTitle->setAlignment(Qt::AlignCenter);
    message->addWidget(m_messageTitle);
    m_messageDetail = textLabel(QString(), CorvelChromeFonts::system(11), CorvelWhite::at(CorvelWhite::secondary), m_message);
    m_messageDetail->setAlignment(Qt::AlignCenter);
    m_messageDetail->setWordWrap(true);
    message->addWidget(m_messageDetail);
    message->addStretch(1);
    m_body->addWidget(m_message);

    m_split = new QSplitter(Qt::Horizontal, m_body);
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(7);
    m_list = new QListView(m_split);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(1);  // 2 points between rows
    m_list->setContentsMargins(5, 5, 5, 5);
    // Selection belongs to the state, not to the list. A click just reports the hash, and the mark
    // moves when setState() arrives with a new selectedID.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setMinimumWidth(180);
    m_list->setMaximumWidth(280);
    // With the list's own background off, the canvas colour from paintEvent() shows behind the
    // rows.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_rows = new CorvelLocalHistoryRows(this);
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new RowDelegate(ink, m_list));
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (m_actions.selectSnapshot) {
            m_actions.selectSnapshot(index.data(CorvelLocalHistoryRows::HashRole).toString());
        }
    });
    m_diff = new CorvelGitWorkingTreeDiffView(ink, tr("Local History"), tr("Saved Version"), tr("Current"), false, m_split);
    m_diff->setMinimumWidth(420);
    // Fixes the order in the splitter, list at 0 and diff at 1, which the stretch factors and
    // sizes below refer to by position.
    m_split->addWidget(m_list);
    m_split->addWidget(m_diff);
    // Extra width goes to the diff. The list starts at about 220, inside its limits of 180 and
    // 280.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({220, 600});
    m_body->addWidget(m_split);

    setState(CorvelLocalHistoryState::hidden());
}

QWidget* CorvelLocalHistoryView::split() const
{
    // Defined here because the header merely forward-declares QSplitter, and converting to
    // QWidget* needs the full class.
    return m_split;
}

bool CorvelLocalHistoryView::offersCopyAndRestore(const CorvelLocalHistoryState& state)
{
    // Also guards the dereference of selectedID below.
    if (state.phase != CorvelLocalHistoryState::Phase::loaded || !state.selectedID) {
        return false;
    }
    // The picked version itself must carry its content. With three versions listed and the second
    // picked, the answer is false until the second has its text, even if the first already has
    // one.
    return std::any_of(state.snapshots.begin(), state.snapshots.end(), [&](const CorvelLocalHistorySnapshot& snapshot) {
        return snapshot.contentHash == *state.selectedID && snapshot.content;
    });
}

void CorvelLocalHistoryView::showMessage(bool loading, const QString& title, const QString& detail)
{
    // The symbol stays visible in both cases, with the spinner above it while loading; a hidden
    // spinner takes no room in the layout.
    m_spinner->setVisible(loading);
    setSymbol(m_messageSymbol, loading ? QStringLiteral("clock.arrow.circlepath") : QStringLiteral("clock.badge.questionmark"),
              24, loading ? m_ink.palette.gold : CorvelWhite::at(CorvelWhite::secondary));
    m_messageTitle->setText(title);
    m_messageDetail->setText(detail);
    m_body->setCurrentWidget(m_message);
}

void CorvelLocalHistoryView::setState(const CorvelLocalHistoryState& state)
{
    m_state = state;
    using Phase = CorvelLocalHistoryState::Phase;
    m_path->setVisible(state.phase != Phase::hidden);
    m_path->setText(state.path);
    // Decided before the switch and for all phases, so leaving the loaded phase also hides both
    // buttons.
    const bool offered = offersCopyAndRestore(state);
    m_copy->setVisible(offered);
    m_restore->setVisible(offered);
    switch (state.phase) {
    case Phase::hidden:
        m_body->setCurrentWidget(m_empty);
        break;
    case Phase::loading:
        showMessage(true, tr("Loading local history…"), state.path);
        break;
    case Phase::failed:
        showMessage(false, tr("Local History unavailable"), state.path + u'\n' + state.message);
        break;
    case Phase::loaded:
        // An empty history is a normal loaded result, so it gets a message instead of an empty
        // list. Rows and diff keep their last content on the page that is not shown.
        if (state.snapshots.isEmpty()) {
            showMessage(false, tr("No earlier versions"),
                        tr("The version before the next change to ") + state.path + tr(" will appear here."));
            break;
        }
        m_rows->setSnapshots(state.snapshots, state.selectedID);
        if (state.diff) {
            // The diff pane is the one used for Git working-tree changes, so the comparison is
            // wrapped in that view's own loaded state, with file and path taken from the diff
            // itself.
            CorvelGitWorkingTreeDiffState diff{CorvelGitWorkingTreeDiffState::Phase::loaded, state.diff->fileURL,
                                               state.diff->path, {}, state.diff};
            m_diff->setState(diff);
        } else {
            // Clears the previous comparison, so it cannot reappear beside a different version.
            m_diff->setState(CorvelGitWorkingTreeDiffState::hidden());
        }
        m_diff->setVisible(bool(state.diff));
        m_body->setCurrentWidget(m_split);
        break;
    }
}

void CorvelLocalHistoryView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), m_ink.palette.canvas);
}

#include "moc_CorvelLocalHistoryView.cpp"
