/*
 * Shows the model's last profiler results as a table of call sites that can be searched, filtered
 * and sorted. The controller's changed signal, the tabs and the three setters lead to refresh(),
 * which reads the testing state afresh, derives the visible rows through the static helpers and
 * picks one page to show. Search text, project filter and order live in the surface, and each
 * setter keeps its widget in step with its member. The row delegate takes its texts from the same
 * static helpers and shares its column widths with the header. The running page and the table page
 * must exist before the first refresh(), so the constructor ends with it.
 */
#include "CorvelProfilerSurface.h"

#include "CorvelActionEmptyState.h"
#include "CorvelLocalBar.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTestingController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Delegate = CorvelProfilerRowDelegate;

// Includes the separator's line at the bottom, which the header's layout leaves free with a bottom
// margin of 1.
constexpr int kHeaderHeight = 24;

// A path as its file URL gives it, "." and ".." segments removed; a relative
// path is taken from the current folder.
QString standardizedPath(const QString& path)
{
    // This works on the text alone: "/p/src/../a.py" becomes "/p/a.py", the file need not exist,
    // and symbolic links are not followed.
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

// The closing slash keeps sibling folders out: for a project in "/home/app" the prefix is
// "/home/app/", which "/home/app2/x.py" does not start with. cleanPath drops a trailing slash from
// the folder, so a project URL written with or without one gives the same prefix.
QString projectPrefix(const QUrl& projectURL)
{
    return standardizedPath(projectURL.toLocalFile()) + u'/';
}

// Covers the two times only. entryPrecedes() compares call counts itself, so the calls case is
// here to complete the switch.
double sortKey(const CorvelProfilerEntry& entry, CorvelProfilerSurface::Sort sort)
{
    switch (sort) {
    case CorvelProfilerSurface::Sort::cumulative:
        return entry.cumulativeTime;
    case CorvelProfilerSurface::Sort::total:
        return entry.totalTime;
    case CorvelProfilerSurface::Sort::calls:
        break;
    }
    return 0;
}

// A 1-point line along the bottom of its owner.
class SeparatedRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Child widgets paint over their parent, so a layout inside this row has to leave the bottom
    // point free or the line is hidden.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), CorvelWhite::at(CorvelWhite::hairline));
    }
};

}  // namespace

// ---- Rows ----------------------------------------------------------------------------

void CorvelProfilerRows::setEntries(const QList<CorvelProfilerEntry>& entries, const QUrl& projectURL)
{
    // refresh() runs on every testing change, and a model reset makes the view drop its state and
    // lay out again, so equal content leaves the model alone. The project URL counts as content
    // because the location texts and tooltips depend on it.
    if (entries == m_entries && projectURL == m_projectURL) {
        return;
    }
    beginResetModel();
    m_entries = entries;
    m_projectURL = projectURL;
    endResetModel();
}

// Serves just the function name and the tooltip; the delegate reads the whole entry through
// entries() instead of through roles.
QVariant CorvelProfilerRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size()) {
        return {};
    }
    const CorvelProfilerEntry& entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.function;
    case Qt::ToolTipRole:
        // The same test decides in openCallSite() whether a double click opens anything, so the
        // hint shows only on rows that respond. It ignores the excluded folders: with the filter
        // off, a file in the project's own "venv" gets the hint too.
        return CorvelProfilerSurface::isProjectFile(entry.file, m_projectURL)
                   ? QStringLiteral("Double-click to open this call site")
                   : entry.file;
    default:
        return {};
    }
}

// ---- The row delegate ----------------------------------------------------------------

QSize CorvelProfilerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The extra point holds the separator that paint() draws below the row, which makes 30 in all.
    return {std::max(option.rect.width(), 300), rowHeight + 1};
}

// The cast needs the view to sit directly on a CorvelProfilerRows; a proxy model in between would
// make it invalid.
void CorvelProfilerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    const auto* rows = static_cast<const CorvelProfilerRows*>(index.model());
    const CorvelProfilerEntry& entry = rows->entries().at(index.row());
    painter->save();
    const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), rowHeight);
    if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(row, CorvelWhite::at(CorvelWhite::hover));
    }
    painter->fillRect(QRect(row.left(), row.bottom() + 1, row.width(), 1), CorvelWhite::at(CorvelWhite::hairline));
    // QRect::right() is the last column inside the rectangle, so 1 is added to get the edge. From
    // here the columns are laid out from right to left. In a row 400 wide starting at 0 the edge
    // is 391: cumulative takes 309 to 391, self 229 to 301 and calls 157 to 221, which leaves 9 to
    // 149 for the function.
    int right = row.right() + 1 - padding;
    const QFont numbers = CorvelChromeFonts::monospaced(10);
    painter->setFont(numbers);
    painter->setPen(CorvelWhite::at(CorvelWhite::secondary));
    // Listed from the right edge inwards, the reverse of the header's order. A column added or
    // moved here needs the same change in makeTablePage().
    const std::pair<int, QString> cells[] = {
        {cumulativeWidth, CorvelProfilerSurface::formattedDuration(entry.cumulativeTime)},
        {selfWidth, CorvelProfilerSurface::formattedDuration(entry.totalTime)},
        {callsWidth, CorvelProfilerSurface::formattedCalls(entry)},
    };
    for (const auto& [width, text] : cells) {
        right -= width;
        painter->drawText(QRect(right, row.top(), width, row.height()), Qt::AlignRight | Qt::AlignVCenter, text);
        right -= spacing;
    }
    const int left = row.left() + padding;
    // The fixed columns, gaps and padding take 260 points, so a narrower row would give a negative
    // width here. The 300 in sizeHint() leaves at least 40 for the name.
    const int width = std::max(right - left, 0);
    const QFont functionFont = CorvelChromeFonts::system(11.5, QFont::Medium);
    const QFont locationFont = CorvelChromeFonts::monospaced(9.5);
    const QFontMetrics functionMetrics(functionFont);
    const QFontMetrics locationMetrics(locationFont);
    const int height = functionMetrics.height() + 1 + locationMetrics.height();
    // Centres the two text lines and the 1-point gap between them as one block.
    const int top = row.top() + (row.height() - height) / 2;
    painter->setFont(functionFont);
    painter->setPen(CorvelWhite::at(CorvelWhite::primary));
    painter->drawText(QRect(left, top, width, functionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      functionMetrics.elidedText(entry.function, Qt::ElideRight, width));
    painter->setFont(locationFont);
    painter->setPen(CorvelWhite::at(CorvelWhite::tertiary));
    // Eliding in the middle keeps the end of the text, where the file name and the line number
    // are.
    painter->drawText(QRect(left, top + functionMetrics.height() + 1, width, locationMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      locationMetrics.elidedText(CorvelProfilerSurface::locationText(entry, rows->projectURL()),
                                                 Qt::ElideMiddle, width));
    painter->restore();
}

// ---- The surface ---------------------------------------------------------------------

QString CorvelProfilerSurface::sortRawValue(Sort sort)
{
    switch (sort) {
    case Sort::cumulative:
        return QStringLiteral("Cumulative");
    case Sort::total:
        return QStringLiteral("Self time");
    case Sort::calls:
        break;
    }
    return QStringLiteral("Calls");
}

// Matches the exact texts of sortRawValue(), which the picker shows as well, so rewording one of
// them also changes what is recognised here. Unknown text, or a different case, gives no value.
std::optional<CorvelProfilerSurface::Sort> CorvelProfilerSurface::sortFromRawValue(const QString& raw)
{
    for (Sort sort : allSorts()) {
        if (sortRawValue(sort) == raw) {
            return sort;
        }
    }
    return std::nullopt;
}

// These are names of single path components, compared whole: "venv" is excluded, while a folder
// called "venv_tools" is not.
const QStringList& CorvelProfilerSurface::excludedPathComponents()
{
    static const QStringList components{QStringLiteral(".venv"),         QStringLiteral("venv"),
                                        QStringLiteral("site-packages"), QStringLiteral("dist-packages"),
                                        QStringLiteral("__pypackages__"), QStringLiteral("node_modules")};
    return components;
}

CorvelProfilerSurface::CorvelProfilerSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : CorvelResultsSurfaceFrame(model, ink, QStringLiteral("Call statistics"), parent)
{
    setObjectName(QStringLiteral("profilerSurface"));
    m_summary = makeLabel(QString(), 10.5, CorvelWhite::at(CorvelWhite::secondary));
    // Trailing controls line up in the order they are added, so the summary stands to the left of
    // the button.
    addTrailing(m_summary);
    m_run = makeButton(QStringLiteral("Run"), true);
    addTrailing(m_run);
    connect(m_run, &QPushButton::clicked, this, &CorvelProfilerSurface::runProfiler);

    // Without a live output view the page is just the centred spinner and label.
    makeRunningPage(QStringLiteral("Profiling the active run configuration…"), nullptr);
    m_table = makeTablePage();
    addPage(m_table);

    connect(&model.testing(), &CorvelTestingController::changed, this, &CorvelProfilerSurface::refresh);
    // The base constructor leaves this call to the subclass, since the widgets that refresh()
    // touches exist only now.
    refresh();
}

QWidget* CorvelProfilerSurface::makeTablePage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* filters = new SeparatedRow(page);
    auto* filterRow = new QHBoxLayout(filters);
    // The bottom margin is one more than the top because of the separator line.
    filterRow->setContentsMargins(9, 6, 9, 7);
    filterRow->setSpacing(8);
    m_search = new QLineEdit(filters);
    m_search->setPlaceholderText(QStringLiteral("Search functions or files"));
    m_search->setFont(CorvelChromeFonts::system(11));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3;"
                                           " border-radius: 5px; padding: 1px 5px; }")
                                .arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::primary)),
                                     corvelStyleColour(CorvelWhite::at(0.06)),
                                     corvelStyleColour(CorvelWhite::at(CorvelWhite::divider))));
    filterRow->addWidget(m_search, 1, Qt::AlignVCenter);
    m_projectFilesBox = new QCheckBox(QStringLiteral("Project files only"), filters);
    m_projectFilesBox->setFont(CorvelChromeFonts::system(10.5));
    // The box starts from the member's default, so the two agree before the first click.
    m_projectFilesBox->setChecked(m_projectFilesOnly);
    m_projectFilesBox->setStyleSheet(
        QStringLiteral("QCheckBox { color: %1; }").arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::primary))));
    filterRow->addWidget(m_projectFilesBox, 0, Qt::AlignVCenter);
    m_sortPicker = new QComboBox(filters);
    m_sortPicker->setAccessibleName(QStringLiteral("Sort"));
    m_sortPicker->setFont(CorvelChromeFonts::system(10.5));
    m_sortPicker->setFixedWidth(112);
    // The items follow allSorts(), and the handler below maps an index back through the same list.
    // The first item becomes current by itself, so the first sort has to equal the default of
    // m_sort.
    for (Sort sort : allSorts()) {
        m_sortPicker->addItem(sortRawValue(sort));
    }
    filterRow->addWidget(m_sortPicker, 0, Qt::AlignVCenter);
    column->addWidget(filters);
    // Connected after the widgets have their initial values, so that filling them does not call
    // the setters while the page is still being built.
    connect(m_search, &QLineEdit::textChanged, this, &CorvelProfilerSurface::setSearchText);
    connect(m_projectFilesBox, &QCheckBox::toggled, this, &CorvelProfilerSurface::setProjectFilesOnly);
    connect(m_sortPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo box reports -1 when it has no current item.
        if (index >= 0 && index < allSorts().size()) {
            setSort(allSorts().at(index));
        }
    });

    auto* header = new SeparatedRow(page);
    header->setFixedHeight(kHeaderHeight);
    auto* headerRow = new QHBoxLayout(header);
    // Margins, spacing and widths come from the delegate's constants, which keeps the titles above
    // the columns it paints.
    headerRow->setContentsMargins(Delegate::padding, 0, Delegate::padding, 1);
    headerRow->setSpacing(Delegate::spacing);
    const QColor dimmed = CorvelWhite::at(CorvelWhite::secondary);
    headerRow->addWidget(makeLabel(QStringLiteral("Function"), 9.5, dimmed, header, QFont::DemiBold), 1);
    for (const auto& [title, width] : {std::pair{QStringLiteral("Calls"), Delegate::callsWidth},
                                       std::pair{QStringLiteral("Self"), Delegate::selfWidth},
                                       std::pair{QStringLiteral("Cumulative"), Delegate::cumulativeWidth}}) {
        QLabel* label = makeLabel(title, 9.5, dimmed, header, QFont::DemiBold);
        label->setFixedWidth(width);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        headerRow->addWidget(label);
    }
    column->addWidget(header);

    // A view takes ownership of neither its model nor its delegate, so both are children of the
    // surface.
    m_rows = new CorvelProfilerRows(this);
    m_list = makeList(m_rows, new CorvelProfilerRowDelegate(this), 0, 0);
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.row() < m_rows->entries().size()) {
            openCallSite(m_rows->entries().at(index.row()));
        }
    });
    column->addWidget(m_list, 1);
    return page;
}

// Filters first by project and then by search, and sorts what is left. It reads no members, so the
// result depends on the arguments alone.
QList<CorvelProfilerEntry> CorvelProfilerSurface::visibleEntries(const QList<CorvelProfilerEntry>& entries,
                                                                 const QUrl& projectURL, const QString& searchText,
                                                                 bool projectFilesOnly, Sort sort)
{
    // Text of nothing but spaces trims to an empty query, which keeps every entry.
    const QString query = searchText.trimmed().toLower();
    const QString prefix = projectPrefix(projectURL);
    QList<CorvelProfilerEntry> kept;
    for (const CorvelProfilerEntry& entry : entries) {
        if (projectFilesOnly) {
            const QString path = standardizedPath(entry.file);
            if (!path.startsWith(prefix)) {
                continue;
            }
            // Being below the project is not enough: "/p/venv/lib/x.py" passes the prefix test for
            // "/p" and is dropped here for its "venv" component.
            const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
            const bool excluded = std::any_of(components.cbegin(), components.cend(), [](const QString& component) {
                return excludedPathComponents().contains(component);
            });
            if (excluded) {
                continue;
            }
        }
        // A match in either the function or the file is enough. The file is searched as written in
        // the entry, not in its cleaned form.
        if (!query.isEmpty() && !entry.function.toLower().contains(query) && !entry.file.toLower().contains(query)) {
            continue;
        }
        kept.append(entry);
    }
    // Entries with equal keys keep the report's order, so ties do not change places between
    // refreshes.
    std::stable_sort(kept.begin(), kept.end(),
                     [sort](const CorvelProfilerEntry& a, const CorvelProfilerEntry& b) { return entryPrecedes(a, b, sort); });
    return kept;
}

// The comparison has to stay strict: with ">=" two equal entries would each precede the other,
// which the sort's contract forbids.
bool CorvelProfilerSurface::entryPrecedes(const CorvelProfilerEntry& a, const CorvelProfilerEntry& b, Sort sort)
{
    if (sort == Sort::calls) {
        return a.calls > b.calls;
    }
    return sortKey(a, sort) > sortKey(b, sort);
}

// A case-sensitive comparison of text. The project folder itself does not count, since its path
// lacks the closing slash.
bool CorvelProfilerSurface::isProjectFile(const QString& file, const QUrl& projectURL)
{
    return standardizedPath(file).startsWith(projectPrefix(projectURL));
}

QString CorvelProfilerSurface::locationText(const CorvelProfilerEntry& entry, const QUrl& projectURL)
{
    // The path as written: one that reaches the project through ".." shows whole.
    const QString prefix = projectPrefix(projectURL);
    const QString file = entry.file.startsWith(prefix) ? entry.file.mid(prefix.size()) : entry.file;
    return file + u':' + QString::number(entry.line);
}

QString CorvelProfilerSurface::headerSummary(std::optional<double> duration, qint64 totalCalls)
{
    // No duration means there is no finished run to sum up, so the text names the tool instead.
    // Otherwise 1.25 seconds and 42 calls give "1.250s · 42 calls".
    if (!duration) {
        return QStringLiteral("Python cProfile");
    }
    return formattedDuration(*duration) + QStringLiteral(" · ") + QString::number(totalCalls) + QStringLiteral(" calls");
}

// The unit is chosen before rounding: 0.0042 gives "4.2ms", and 0.99999 is still below a second
// and gives "1000.0ms".
QString CorvelProfilerSurface::formattedDuration(double seconds)
{
    // QString::asprintf formats in the C locale.
    return seconds >= 1.0 ? QString::asprintf("%.3fs", seconds) : QString::asprintf("%.1fms", seconds * 1000);
}

// The total stands before the slash and the primitive calls after it, as in the call column of
// Python's pstats.
QString CorvelProfilerSurface::formattedCalls(const CorvelProfilerEntry& entry)
{
    if (entry.calls == entry.primitiveCalls) {
        return QString::number(entry.calls);
    }
    return QString::number(entry.calls) + u'/' + QString::number(entry.primitiveCalls);
}

QString CorvelProfilerSurface::rawOutputText(const QString& output, std::optional<double> duration, bool hasEntries)
{
    if (!output.isEmpty()) {
        return output;
    }
    // Either a duration or some entries is taken as a sign of a run, and then the missing output
    // is put down to the program.
    if (!duration && !hasEntries) {
        return QStringLiteral("No profiling session yet. Choose Run to profile the active run configuration.");
    }
    return QStringLiteral("The profiled program produced no output.");
}

void CorvelProfilerSurface::openCallSite(const CorvelProfilerEntry& entry)
{
    if (m_model && isProjectFile(entry.file, m_model->projectURL())) {
        m_model->openFile(QUrl::fromLocalFile(entry.file), std::max<qint64>(entry.line, 1));
    }
}

void CorvelProfilerSurface::setSearchText(const QString& text)
{
    if (text == m_searchText) {
        return;
    }
    // Stored before the field is written, because setText() emits textChanged and comes back into
    // this setter, where the equality check ends it. When the user types, the field already holds
    // the text and is left alone, so the cursor stays put.
    m_searchText = text;
    if (m_search->text() != text) {
        m_search->setText(text);
    }
    refresh();
}

void CorvelProfilerSurface::setProjectFilesOnly(bool on)
{
    if (on == m_projectFilesOnly) {
        return;
    }
    // The member is set first here too, so the toggled signal from setChecked() finds nothing to
    // change.
    m_projectFilesOnly = on;
    m_projectFilesBox->setChecked(on);
    refresh();
}

void CorvelProfilerSurface::setSort(Sort sort)
{
    if (sort == m_sort) {
        return;
    }
    m_sort = sort;
    // The index signal re-enters setSort() with the sort already stored and returns at once.
    m_sortPicker->setCurrentIndex(int(allSorts().indexOf(sort)));
    refresh();
}

// Only starts the run; progress and results come back through the controller's changed signal.
void CorvelProfilerSurface::runProfiler()
{
    if (m_model) {
        m_model->testing().runProfiler();
    }
}

void CorvelProfilerSurface::refresh()
{
    if (!m_model) {
        return;
    }
    CorvelNativeWorkspaceModel& model = *m_model;
    const CorvelWorkspaceTestingState& testing = model.testing().state();
    // Needed whichever page is shown, since the tab's badge counts the rows left after filter and
    // search.
    const QList<CorvelProfilerEntry> visible =
        visibleEntries(testing.profilerEntries, model.projectURL(), m_searchText, m_projectFilesOnly, m_sort);

    m_resultsTab->setBadge(QString::number(visible.size()));
    m_resultsTab->setSelected(!m_showOutput);
    m_outputTab->setSelected(m_showOutput);
    m_summary->setText(headerSummary(testing.profilerDuration, testing.profilerTotalCalls));
    m_run->setEnabled(!testing.profilerRunning);

    // A run in progress takes precedence over both tabs, so results of the previous run are not
    // shown meanwhile.
    if (testing.profilerRunning) {
        showPage(m_runningPage);
    } else if (m_showOutput) {
        m_output->setOutput(
            rawOutputText(testing.profilerOutput, testing.profilerDuration, !testing.profilerEntries.isEmpty()));
        showPage(m_outputPage);
    } else if (testing.profilerEntries.isEmpty()) {
        // Chosen by the full entry list, not the visible one: a search without matches keeps the
        // table, and with it the field to clear the search. A run that left output but no entries
        // shows that output as the message.
        showEmptyState(testing.profilerOutput.isEmpty() ? QStringLiteral("No profiling session yet.") : testing.profilerOutput,
                       QStringLiteral("Profile active configuration"), [this] { runProfiler(); },
                       QStringLiteral("Profiler uses Python cProfile and does not modify your project."));
    } else {
        // The rows are updated only on this path; while another page is up they keep their earlier
        // content.
        m_rows->setEntries(visible, model.projectURL());
        showPage(m_table);
    }
}

#include "moc_CorvelProfilerSurface.cpp"
