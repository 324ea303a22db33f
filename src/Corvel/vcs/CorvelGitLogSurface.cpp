// The Git Log surface of the results dock.
#include "CorvelGitLogSurface.h"

#include "CorvelGitController.h"
#include "CorvelGitRules.h"
#include "CorvelWorkspaceGit.h"

#include "CorvelActionEmptyState.h"
#include "CorvelLocalBar.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelSplitter.h"
#include "CorvelSymbols.h"
#include "CorvelVCSDates.h"
#include "CorvelVCSViewParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace CorvelVCSViewParts;
using GitCommit = CorvelExternalHelperClient::GitCommit;

// ---- rows -----------------------------------------------------------------------------

void CorvelGitCommitRows::setCommits(const QList<GitCommit>& commits, const std::optional<QString>& selectedHash)
{
    // A new list resets the model, which makes the view drop its scroll position. The selection is
    // taken over inside the reset, so no second signal is needed for it.
    if (commits != m_commits) {
        beginResetModel();
        m_commits = commits;
        m_selectedHash = selectedHash;
        endResetModel();
        return;
    }
    if (selectedHash != m_selectedHash) {
        m_selectedHash = selectedHash;
        // The old and the new row are not looked up; the whole range is announced with
        // SelectedRole alone. An empty list has no last row to name, hence the test.
        if (!m_commits.isEmpty()) {
            Q_EMIT dataChanged(index(0), index(int(m_commits.size()) - 1), {SelectedRole});
        }
    }
}

int CorvelGitCommitRows::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows exist only under the invalid root index.
    return parent.isValid() ? 0 : int(m_commits.size());
}

QString CorvelGitCommitRows::secondLine(const GitCommit& commit, const QDateTime& now)
{
    // A commit without a date shows the author alone, without the separator.
    if (!commit.date) {
        return commit.author;
    }
    return commit.author + QStringLiteral(" · ") + CorvelVCSDates::relativeToNow(*commit.date, now);
}

QVariant CorvelGitCommitRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_commits.size()) {
        return {};
    }
    const GitCommit& commit = m_commits[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case SubjectRole:
        return commit.subject;
    case ShortHashRole:
        return commit.shortHash;
    case SecondLineRole:
        return secondLine(commit);
    case HashRole:
        return commit.hash;
    case SelectedRole:
        // With no selection the optional is empty and equals no hash, so every row answers false.
        return m_selectedHash == commit.hash;
    default:
        return {};
    }
}

namespace {

// Top padding, first line, gap, second line, bottom padding and the pixel paint() leaves free
// under the row: 42 in all. The same numbers are used in paint(), so change both together.
constexpr int kRowHeight = 5 + 16 + 2 + 13 + 5 + 1;

// Draws a commit row from the model's roles alone. The highlight comes from SelectedRole, not from
// the view's own selection, which the surface switches off.
class CommitDelegate : public QStyledItemDelegate {
public:
    CommitDelegate(const CorvelInk& ink, QObject* parent) : QStyledItemDelegate(parent), m_ink(ink) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view paints its rows with one painter; font, pen, clip and render hint must not leak
        // into the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool selected = index.data(CorvelGitCommitRows::SelectedRole).toBool();
        // For an item 300 wide and 42 high this gives a row 290 by 41 and, further down, a label
        // 274 by 31, just the 16 + 2 + 13 the two lines take.
        const QRectF row = QRectF(option.rect).adjusted(5, 0, -5, -1);
        if (selected) {
            QPainterPath path;
            path.addRoundedRect(row, 6, 6);
            painter->fillPath(path, corvelFaded(m_ink.palette.gold, 0.2));
            // The clip keeps the edge mark inside the rounded corners; it is lifted again before
            // the text is drawn.
            painter->setClipPath(path);
            CorvelSelectionEdge::paint(*painter, row, m_ink, 2, 5);
            painter->setClipping(false);
        }
        const QRectF label = row.adjusted(8, 5, -8, -5);
        const qreal firstHeight = 16;
        // First line: the dot, the subject, the short hash at the right.
        CorvelSymbols::paint(*painter, QRectF(label.left(), label.top(), 6, firstHeight), QStringLiteral("circle.fill"), 6,
                             selected ? m_ink.palette.gold : m_ink.palette.blue);
        const QFont hashFont = CorvelChromeFonts::monospaced(9.5);
        const QString shortHash = index.data(CorvelGitCommitRows::ShortHashRole).toString();
        // Measured before the subject is laid out, as the subject gets only the width the hash
        // leaves.
        const qreal hashWidth = QFontMetricsF(hashFont).horizontalAdvance(shortHash);
        painter->setFont(hashFont);
        painter->setPen(CorvelWhite::at(0.3));
        painter->drawText(QRectF(label.right() - hashWidth, label.top(), hashWidth, firstHeight),
                          Qt::AlignRight | Qt::AlignVCenter, shortHash);
        const QFont subjectFont = CorvelChromeFonts::system(11.5, QFont::Medium);
        painter->setFont(subjectFont);
        painter->setPen(selected ? QColor(Qt::white) : CorvelWhite::at(0.88));
        // Starts 12 to the right to clear the dot and ends 4 before the hash: a label of 274 with
        // a hash of 40 leaves 218. In a very narrow row the width stops at zero instead of turning
        // negative.
        const QRectF subject(label.left() + 12, label.top(), std::max(0.0, label.width() - 12 - hashWidth - 4), firstHeight);
        painter->drawText(subject, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetricsF(subjectFont).elidedText(index.data(CorvelGitCommitRows::SubjectRole).toString(),
                                                                Qt::ElideRight, subject.width()));
        // Second line: author and relative date.
        const QFont secondFont = CorvelChromeFonts::system(9.5);
        painter->setFont(secondFont);
        painter->setPen(CorvelWhite::at(CorvelWhite::secondary));
        const QRectF second(label.left() + 12, label.top() + firstHeight + 2, std::max(0.0, label.width() - 12), 13);
        painter->drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetricsF(secondFont).elidedText(index.data(CorvelGitCommitRows::SecondLineRole).toString(),
                                                               Qt::ElideRight, second.width()));
        painter->restore();
    }

private:
    CorvelInk m_ink;
};

}  // namespace

// ---- the surface ----------------------------------------------------------------------

CorvelGitLogSurface::Widths CorvelGitLogSurface::widths(double offeredWidth, double commitListWidth)
{
    // The list may take 220 to 520, and within that leaves 280 to the detail pane. The maximum
    // never drops below 220, so the minimum cannot exceed it, which std::clamp requires. In a
    // narrow dock the list wins: with 400 offered, 120 less the splitter is raised to 220, the
    // list gets 220 and the detail 180 less the splitter.
    Widths w;
    w.maximum = std::max(220.0, std::min(520.0, offeredWidth - 280 - CorvelSplitter::thickness));
    w.minimum = std::min(w.maximum, 220.0);
    w.list = std::clamp(commitListWidth, w.minimum, w.maximum);
    w.detail = std::max(0.0, offeredWidth - w.list - CorvelSplitter::thickness);
    return w;
}

CorvelGitLogSurface::Actions CorvelGitLogSurface::modelActions(CorvelNativeWorkspaceModel& model)
{
    // The actions can outlive the model, so each one tests the weak pointer when it runs and does
    // nothing once the model is gone.
    const QPointer<CorvelNativeWorkspaceModel> weak(&model);
    Actions actions;
    actions.loadHistory = [weak] {
        if (weak) {
            weak->git().loadGitLog();
        }
    };
    actions.selectCommit = [weak](const GitCommit& commit) {
        if (weak) {
            // The project may have no Git subsystem behind it; the click is then ignored.
            if (CorvelWorkspaceGit* git = CorvelWorkspaceGit::of(*weak)) {
                git->selectGitCommit(commit);
            }
        }
    };
    actions.initializeRepository = [weak] {
        if (weak) {
            CorvelGitRules::initializeRepository(*weak);
        }
    };
    return actions;
}

// loadHistory decides which actions are used: a set without it is replaced as a whole by the
// model's, a set with it is taken as given. Its other functions may therefore be empty, and each
// is tested before it is called.
CorvelGitLogSurface::CorvelGitLogSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, Actions actions,
                                         QWidget* parent)
    : QWidget(parent), m_model(model), m_ink(ink), m_actions(actions.loadHistory ? std::move(actions) : modelActions(model))
{
    setObjectName(QStringLiteral("gitLogSurface"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    m_emptyState = new CorvelActionEmptyState(m_pages);
    m_pages->addWidget(m_emptyState);

    m_history = new QWidget(m_pages);
    m_list = new QListView(m_history);
    m_list->setFrameShape(QFrame::NoFrame);
    // Holds because the delegate gives every row the same height.
    m_list->setUniformItemSizes(true);
    // The selected commit lives in the controller's state. A click only asks for a commit; the
    // highlight moves when follow() passes the new hash to the rows.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContentsMargins(0, 4, 0, 4);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_rows = new CorvelGitCommitRows(this);
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new CommitDelegate(ink, m_list));
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.row() < m_rows->commits().size() && m_actions.selectCommit) {
            m_actions.selectCommit(m_rows->commits()[index.row()]);
        }
    });
    m_splitter = new CorvelSplitter(CorvelSplitter::Axis::columns, ink, m_history);
    connect(m_splitter, &CorvelSplitter::valueChanged, this, [this](qreal value) {
        m_commitListWidth = value;
        layoutHistory();
    });

    m_detail = new QWidget(m_history);
    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detailPages = new QStackedWidget(m_detail);
    detailLayout->addWidget(m_detailPages);
    m_detailEmpty = new CorvelActionEmptyState(m_detailPages);
    m_detailEmpty->setContent(ink, tr("Select a commit to inspect its changes."), {}, std::nullopt);
    m_detailPages->addWidget(m_detailEmpty);
    m_commitPane = new QWidget(m_detailPages);
    auto* commitLayout = new QVBoxLayout(m_commitPane);
    commitLayout->setContentsMargins(0, 0, 0, 0);
    commitLayout->setSpacing(0);
    auto* header = new HairlineBar(25, m_commitPane);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 0, 10, 0);
    headerRow->setSpacing(8);
    m_subject = textLabel(QString(), CorvelChromeFonts::system(12, QFont::DemiBold), CorvelWhite::at(0.88), header);
    m_subject->setMinimumWidth(0);
    // Ignoring the size hint lets a long subject be cut off instead of forcing the pane wider than
    // layoutHistory() allows.
    m_subject->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(m_subject, 1);
    headerRow->addSpacing(8);
    m_shortHash = textLabel(QString(), CorvelChromeFonts::monospaced(10), CorvelWhite::at(0.3), header);
    headerRow->addWidget(m_shortHash);
    commitLayout->addWidget(header);
    m_diff = new QPlainTextEdit(m_commitPane);
    m_diff->setReadOnly(true);
    m_diff->setFrameShape(QFrame::NoFrame);
    m_diff->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_diff->setFont(CorvelChromeFonts::monospaced(10.5));
    m_diff->document()->setDocumentMargin(10);
    m_diff->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette palette = m_diff->palette();
    // The surface paints the canvas colour itself, and the transparent base lets it show through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, CorvelWhite::at(0.88));
    m_diff->setPalette(palette);
    m_diff->viewport()->setAutoFillBackground(false);
    commitLayout->addWidget(m_diff, 1);
    m_detailPages->addWidget(m_commitPane);
    m_pages->addWidget(m_history);

    // The signal reports only later changes, so the state that already exists is shown by the
    // direct call.
    connect(&m_model.git(), &CorvelGitController::changed, this, &CorvelGitLogSurface::follow);
    follow();
}

// Brings the whole surface in line with the controller's state. It runs on every change of that
// state, also on ones unrelated to the log, so it must be cheap and harmless to repeat.
void CorvelGitLogSurface::follow()
{
    const CorvelWorkspaceVersionControlState& vcs = m_model.git().state();
    if (vcs.gitCommits.isEmpty()) {
        CorvelActionEmptyState::Action action;
        action.id = QUuid::createUuid();
        // Compared with the untranslated status text. If the wording set by the Git side changes,
        // this must change with it, or the page offers a refresh instead of a new repository.
        if (vcs.gitStatus == u"Not a Git repository") {
            action.title = tr("Start a local repository");
            action.run = [this] {
                if (m_actions.initializeRepository) {
                    m_actions.initializeRepository();
                }
            };
            m_emptyState->setContent(m_ink, tr("This project is not a Git repository."), {action}, std::nullopt);
        } else {
            action.title = tr("Refresh history");
            action.run = [this] {
                if (m_actions.loadHistory) {
                    m_actions.loadHistory();
                }
            };
            m_emptyState->setContent(m_ink, tr("No commits on ") + vcs.gitBranch + u'.', {action}, std::nullopt);
        }
        m_pages->setCurrentWidget(m_emptyState);
    } else {
        m_pages->setCurrentWidget(m_history);
    }
    const std::optional<QString> selectedHash =
        vcs.selectedGitCommit ? std::optional<QString>(vcs.selectedGitCommit->hash) : std::nullopt;
    // Also done for an empty history, so the hidden list keeps no commits of an earlier state.
    m_rows->setCommits(vcs.gitCommits, selectedHash);
    if (!vcs.selectedGitCommit) {
        m_detailPages->setCurrentWidget(m_detailEmpty);
        // Forgetting the hash makes the same commit, when selected again, load its text anew and
        // start from the top.
        m_shownHash.reset();
    } else {
        m_detailPages->setCurrentWidget(m_commitPane);
        m_subject->setText(vcs.selectedGitCommit->subject);
        m_shortHash->setText(vcs.selectedGitCommit->shortHash);
        // A new commit, or its diff replacing the loading text: shown from the top.
        if (m_shownHash != selectedHash || m_shownDiff != vcs.selectedGitCommitDiff) {
            // Reached only when the hash or the diff differs. Setting the text on every state
            // change would throw away the reader's scroll position and text selection.
            m_shownHash = selectedHash;
            m_shownDiff = vcs.selectedGitCommitDiff;
            m_diff->setPlainText(m_shownDiff);
            m_diff->verticalScrollBar()->setValue(0);
            m_diff->horizontalScrollBar()->setValue(0);
        }
    }
    layoutHistory();
}

// Places list, splitter and detail by hand, since m_history has no layout of its own. It has to
// run after anything that changes the size or the chosen list width.
void CorvelGitLogSurface::layoutHistory()
{
    const Widths w = widths(m_history->width(), m_commitListWidth);
    const int list = int(std::lround(w.list));
    const int height = m_history->height();
    m_list->setGeometry(0, 0, list, height);
    // Range and reset width follow the current size, so resetting the splitter cannot ask for more
    // than the list may take now.
    m_splitter->setRange(w.minimum, w.maximum);
    m_splitter->setReset(std::min(w.maximum, initialCommitListWidth));
    m_splitter->setValue(w.list);
    m_splitter->setGeometry(list, 0, CorvelSplitter::thickness, height);
    m_detail->setGeometry(list + CorvelSplitter::thickness, 0, int(std::lround(w.detail)), height);
}

// The history is read each time the surface is shown, not when it is built, so a surface that
// stays hidden asks for nothing.
void CorvelGitLogSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutHistory();
    if (m_actions.loadHistory) {
        m_actions.loadHistory();
    }
}

void CorvelGitLogSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A stacked widget sizes only its current page. While the empty state is in front, the history
    // page would keep an old size and layoutHistory() would measure the wrong width.
    m_history->resize(m_pages->size());
    layoutHistory();
}

void CorvelGitLogSurface::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), m_ink.palette.canvas);
}

#include "moc_CorvelGitLogSurface.cpp"
