/*
 * Shows a coverage report as a list of painted rows, with a summary, a run button and a switch for
 * marking lines in the editor. The report itself lives in the testing controller: clicks are
 * passed to it or to the model, and change signals lead back to refresh(), which reads the state
 * again and picks one page to show. Entries go from there into CorvelCoverageRows, which the
 * delegate reads directly when it paints. Clicking a file row turns its missing lines into a start
 * line and opens the file there. The entry named TOTAL is the report's sum, not a file, so
 * painting, flags, summary and opening treat it apart.
 */
#include "CorvelCoverageSurface.h"

#include "CorvelActionEmptyState.h"
#include "CorvelLocalBar.h"
#include "CorvelEditorEngineManager.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectNeeds.h"
#include "CorvelTestingController.h"
#include "CorvelSymbols.h"
#include "CorvelWorkspacePackageEnvironment.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>

namespace {

constexpr int kRowPadding = 9;
constexpr int kRowSpacing = 8;
constexpr int kSymbolBox = 14;
constexpr int kHighlightRowHeight = 27;

const CorvelExecutionSubject kCoverage{CorvelExecutionSubject::Tool::coverage};

// The match is exact and case-sensitive.
bool isTotal(const CorvelCoverageEntry& entry)
{
    return entry.name == u"TOTAL";
}

// The editor-highlighting row's ground: the palette's panel at 45 %.
class HighlightRow : public QWidget {
public:
    HighlightRow(const CorvelInk& ink) : m_ink(ink) { setFixedHeight(kHighlightRowHeight); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), corvelFaded(m_ink.palette.panel, 0.45));
    }

private:
    // Held by value, so painting does not depend on how long the constructor's argument lives.
    CorvelInk m_ink;
};

}  // namespace

// ---- Rows ----------------------------------------------------------------------------

void CorvelCoverageRows::setEntries(const QList<CorvelCoverageEntry>& entries)
{
    // refresh() comes here on many unrelated signals. Without this test each of them would reset
    // the view and make it rebuild its item state for an unchanged list.
    if (entries == m_entries) {
        return;
    }
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

// Only the name is offered through a role. The delegate takes percent, counts and missing lines
// from entries() instead.
QVariant CorvelCoverageRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size()) {
        return {};
    }
    return role == Qt::DisplayRole ? QVariant(m_entries.at(index.row()).name) : QVariant();
}

Qt::ItemFlags CorvelCoverageRows::flags(const QModelIndex& index) const
{
    // The TOTAL row opens nothing.
    if (index.isValid() && index.row() < m_entries.size() && isTotal(m_entries.at(index.row()))) {
        return Qt::NoItemFlags;
    }
    // Enabled but not selectable: a click opens the file and leaves no selection behind.
    return Qt::ItemIsEnabled;
}

// ---- The row delegate ----------------------------------------------------------------

QSize CorvelCoverageRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The width never drops below 200, even while the option carries an empty rectangle; the
    // height is the same for every row.
    return {std::max(option.rect.width(), 200), rowHeight};
}

void CorvelCoverageRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    // The cast is unchecked, so the view must hold a CorvelCoverageRows directly. A proxy model in
    // between would make it invalid.
    const auto* rows = static_cast<const CorvelCoverageRows*>(index.model());
    const CorvelCoverageEntry& entry = rows->entries().at(index.row());
    const bool total = isTotal(entry);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (!total && (option.state & QStyle::State_MouseOver)) {
        painter->fillRect(row, CorvelWhite::at(CorvelWhite::hover));
    }
    const QColor colour = CorvelCoverageSurface::percentColour(entry.percent, m_ink);
    int left = row.left() + kRowPadding;
    // QRect::right() is one less than left plus width, hence the + 1. A row at 0 with width 300
    // has right() 299, so the content ends at 300 - 9 = 291.
    int right = row.right() + 1 - kRowPadding;
    CorvelSymbols::paint(*painter, QRectF(left, row.top(), kSymbolBox, row.height()),
                         total ? QStringLiteral("sum") : QStringLiteral("doc.text"), 11, colour);
    left += kSymbolBox + kRowSpacing;

    // The fixed columns, from the trailing edge.
    const QFont smallMono = CorvelChromeFonts::monospaced(9.5);
    const QFontMetrics smallMetrics(smallMono);
    const QString missing = entry.missingLines.isEmpty() ? QStringLiteral("—") : entry.missingLines;
    painter->setFont(smallMono);
    painter->setPen(CorvelWhite::at(CorvelWhite::tertiary));
    // From here `right` walks leftwards: each step subtracts a column's width, and the gap before
    // it, to get that column's left edge. The order is missing lines, percent, bar, counts, and
    // the name gets what remains. Adding a column means subtracting both its width and
    // kRowSpacing.
    right -= missingWidth;
    painter->drawText(QRect(right, row.top(), missingWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      smallMetrics.elidedText(missing, Qt::ElideRight, missingWidth));
    right -= kRowSpacing + percentWidth;
    painter->setFont(CorvelChromeFonts::monospaced(10));
    painter->setPen(colour);
    painter->drawText(QRect(right, row.top(), percentWidth, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                      QString::number(entry.percent) + u'%');
    right -= kRowSpacing + barWidth;
    const QRectF track(right, row.center().y() - 2, barWidth, 4);
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, 2, 2);
    painter->fillPath(trackShape, CorvelWhite::at(0.1));
    // Clamped so that a percent outside 0 to 100 cannot paint beyond the track. 45 fills 0.45 of
    // barWidth, and 0 skips the fill altogether.
    const qreal fraction = std::clamp<qreal>(qreal(entry.percent) / 100.0, 0, 1);
    if (fraction > 0) {
        QPainterPath value;
        value.addRoundedRect(QRectF(track.left(), track.top(), track.width() * fraction, track.height()), 2, 2);
        painter->fillPath(value, colour);
    }
    const QString counts = QString::number(entry.missed) + u'/' + QString::number(entry.statements) +
                           QStringLiteral(" missed");
    // Unlike the columns to its right, this one is as wide as its text, so the space for the name
    // differs from row to row. The width is measured with smallMono, which therefore has to be set
    // again before drawing, since the percent column changed the font.
    const int countsWidth = smallMetrics.horizontalAdvance(counts);
    right -= kRowSpacing + countsWidth;
    painter->setFont(smallMono);
    painter->setPen(CorvelWhite::at(CorvelWhite::tertiary));
    painter->drawText(QRect(right, row.top(), countsWidth + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, counts);
    right -= kRowSpacing;

    const QFont nameFont = CorvelChromeFonts::system(11.5, total ? QFont::DemiBold : QFont::Normal);
    // In a narrow row the columns can push `right` past `left`; zero keeps the rectangle and the
    // elision width from going negative. Eliding in the middle keeps both the start of a path and
    // its file name readable.
    const int width = std::max(right - left, 0);
    painter->setFont(nameFont);
    painter->setPen(CorvelWhite::at(CorvelWhite::primary));
    painter->drawText(QRect(left, row.top(), width, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont).elidedText(entry.name, Qt::ElideMiddle, width));
    painter->restore();
}

// ---- The surface ---------------------------------------------------------------------

CorvelCoverageSurface::CorvelCoverageSurface(CorvelNativeWorkspaceModel& model, CorvelEditorEngineManager& engineManager,
                                             const CorvelInk& ink, QWidget* parent)
    : CorvelResultsSurfaceFrame(model, ink, QStringLiteral("Report"), parent)
    , m_engines(&engineManager)
{
    setObjectName(QStringLiteral("coverageSurface"));
    m_summary = makeLabel(QString(), 10.5, CorvelWhite::at(CorvelWhite::secondary));
    addTrailing(m_summary);
    m_run = makeButton(QStringLiteral("Run"), true);
    addTrailing(m_run);
    connect(m_run, &QPushButton::clicked, this, &CorvelCoverageSurface::runCoverage);

    auto* highlight = new HighlightRow(ink);
    auto* row = new QHBoxLayout(highlight);
    row->setContentsMargins(9, 0, 9, 0);
    m_toggle = new QCheckBox(QStringLiteral("Show Coverage in Editor"), highlight);
    m_toggle->setFont(CorvelChromeFonts::system(10.5));
    // Using the switch does not take the keyboard focus away from where the user is typing.
    m_toggle->setFocusPolicy(Qt::NoFocus);
    m_toggle->setStyleSheet(QStringLiteral("QCheckBox { color: %1; } QCheckBox:disabled { color: %2; }")
                                .arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::primary)),
                                     corvelStyleColour(CorvelWhite::at(CorvelWhite::tertiary))));
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_caption = makeLabel(QString(), 9.5, CorvelWhite::at(CorvelWhite::tertiary), highlight);
    row->addWidget(m_caption, 0, Qt::AlignVCenter);
    addBelowBar(highlight);
    // clicked comes only from the user, while toggled would also fire on the setChecked() in
    // refresh() and write the state straight back to the controller.
    connect(m_toggle, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_model) {
            m_model->testing().setShowCoverageInEditor(checked);
        }
    });

    makeRunningPage(QStringLiteral("Collecting coverage…"), nullptr);
    makeSetupPage(QStringLiteral("Coverage needs project setup"));
    m_rows = new CorvelCoverageRows(this);
    m_list = makeList(m_rows, new CorvelCoverageRowDelegate(ink, this), 1, 4);
    addPage(m_list);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.row() < m_rows->entries().size()) {
            openEntry(m_rows->entries().at(index.row()));
        }
    });

    // The braces deduce a single element type, so a signal added here must have the same signature
    // as the others.
    for (auto signal : {&CorvelNativeWorkspaceModel::helperChanged, &CorvelNativeWorkspaceModel::projectChanged,
                        &CorvelNativeWorkspaceModel::treeChanged}) {
        connect(&model, signal, this, &CorvelCoverageSurface::refresh);
    }
    connect(&model.testing(), &CorvelTestingController::changed, this, &CorvelCoverageSurface::refresh);
    CorvelWorkspacePackageEnvironment::watch(model, this, [this] { refresh(); });
    connect(&engineManager, &CorvelEditorEngineManager::selectedEngineChanged, this, &CorvelCoverageSurface::refresh);
    // The signals report later changes only, so the first content has to be fetched here, once all
    // widgets and pages exist.
    refresh();
}

// Both limits are inclusive: 80 counts as passed, 79 and 50 are gold, 49 counts as failed.
QColor CorvelCoverageSurface::percentColour(qint64 percent, const CorvelInk& ink)
{
    if (percent >= 80) {
        return CorvelResultsColours::passed();
    }
    return percent >= 50 ? ink.palette.gold : CorvelResultsColours::failed();
}

// Without a TOTAL entry, as with an empty report, there is no figure to show and the plain word is
// returned. With a total of 87 for the current file the result is "Current file coverage · 87%".
QString CorvelCoverageSurface::summaryTitle(const QList<CorvelCoverageEntry>& entries, bool isCurrentFile)
{
    const auto total = std::find_if(entries.cbegin(), entries.cend(), isTotal);
    if (total == entries.cend()) {
        return QStringLiteral("Coverage");
    }
    return (isCurrentFile ? QStringLiteral("Current file") : QStringLiteral("Project")) + QStringLiteral(" coverage · ") +
           QString::number(total->percent) + u'%';
}

// Takes the first number of the first comma-separated piece: "12-15, 22->24" gives "12-15", then
// 12. A piece without an arrow stays whole, because indexOf() returns -1 and left() with a
// negative count returns the entire string. Empty or unreadable text gives 1, the top of the file.
qint64 CorvelCoverageSurface::firstMissingLine(const QString& missingLines)
{
    const QStringList pieces = missingLines.split(u',', Qt::SkipEmptyParts);
    QString piece = pieces.isEmpty() ? QString() : pieces.first();
    // A branch arc "22->24" starts at its first line.
    piece = piece.left(piece.indexOf(QStringLiteral("->")));
    const QStringList range = piece.split(u'-', Qt::SkipEmptyParts);
    if (range.isEmpty()) {
        return 1;
    }
    QString number = range.first().trimmed();
    static const QRegularExpression decimal(QStringLiteral("^\\+?[0-9]+$"));
    if (!decimal.match(number).hasMatch()) {
        return 1;
    }
    if (number.startsWith(u'+')) {
        number.remove(0, 1);
    }
    bool ok = false;
    const qint64 line = number.toLongLong(&ok);
    // The pattern sets no limit on the number of digits, so a number too large for qint64 still
    // gets this far; it falls back to 1.
    return ok ? line : 1;
}

// A name with a leading slash is taken as a full path, any other as relative to the project
// folder: "/work/app" and "pkg/a.py" give "/work/app/pkg/a.py".
QUrl CorvelCoverageSurface::entryURL(const QUrl& projectURL, const CorvelCoverageEntry& entry)
{
    if (entry.name.startsWith(u'/')) {
        return QUrl::fromLocalFile(entry.name);
    }
    QString folder = projectURL.toLocalFile();
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    return QUrl::fromLocalFile(folder + entry.name);
}

void CorvelCoverageSurface::runCoverage()
{
    if (m_model) {
        // The flag is true as soon as the tree counts one project test file. Nothing here checks
        // for a run in progress: refresh() disables the Run button, and offers the empty state's
        // button, with that in mind.
        m_model->testing().runCoverage(m_model->tree().projectTestFileCount > 0);
    }
}

void CorvelCoverageSurface::openEntry(const CorvelCoverageEntry& entry)
{
    if (m_model && !isTotal(entry)) {
        // The total is tested here too, so opening does not rely on the row's flags. The lower
        // bound matters for a missing line of "0", which firstMissingLine() passes through as 0.
        m_model->openFile(entryURL(m_model->projectURL(), entry), std::max<qint64>(firstMissingLine(entry.missingLines), 1));
    }
}

void CorvelCoverageSurface::refresh()
{
    if (!m_model) {
        return;
    }
    CorvelNativeWorkspaceModel& model = *m_model;
    const CorvelWorkspaceTestingState& testing = model.testing().state();
    const std::optional<CorvelProjectNeed> need = model.needs().projectNeed(kCoverage, testing.coverageOutput);
    const bool native = m_engines->selectedEngine() == CorvelEditorEngine::native;

    m_resultsTab->setBadge(QString::number(testing.coverageEntries.size()));
    m_resultsTab->setSelected(!m_showOutput);
    m_outputTab->setSelected(m_showOutput);
    m_summary->setText(summaryTitle(testing.coverageEntries, testing.coverageIsCurrentFile));
    // A project need blocks new runs only; entries from an earlier run stay listed below.
    m_run->setEnabled(!testing.coverageRunning && !need);
    m_run->setToolTip(need ? need->message() : QStringLiteral("Collect project coverage"));
    m_toggle->setChecked(testing.showCoverageInEditor);
    m_toggle->setEnabled(!testing.coverageEntries.isEmpty() && native);
    m_toggle->setToolTip(native ? QStringLiteral("Mark covered and missed lines in the open editor")
                                : QStringLiteral("Switch the editor engine to Native in Settings to mark coverage in the editor"));
    m_caption->setText(native ? QStringLiteral("Green: covered · Red: missed")
                              : QStringLiteral("Editor highlighting needs the Native editor engine"));

    // The order of the tests sets the priority: a run in progress hides even a selected Output
    // tab, and Output comes before every state of the results.
    if (testing.coverageRunning) {
        showPage(m_runningPage);
    } else if (m_showOutput) {
        m_output->setOutput(testing.coverageOutput);
        showPage(m_outputPage);
    } else if (testing.coverageEntries.isEmpty() && !need) {
        // A run that left output but no entries shows that output as the message, so its reason is
        // visible without changing tabs.
        showEmptyState(testing.coverageOutput.isEmpty() ? QStringLiteral("No coverage report yet.") : testing.coverageOutput,
                       QStringLiteral("Run coverage"), [this] { runCoverage(); });
    } else if (testing.coverageEntries.isEmpty()) {
        // The branch above took the case of no entries and no need, so `need` holds a value here
        // and may be dereferenced.
        showSetup(*need);
    } else {
        // The rows are updated only when the list is about to show. Under another page they may
        // hold an older report, which cannot be clicked there.
        m_rows->setEntries(testing.coverageEntries);
        showPage(m_list);
    }
}

#include "moc_CorvelCoverageSurface.cpp"
