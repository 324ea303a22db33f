/*
 * Loads the palette's items for its mode, ranks them against the query and opens the chosen one
 * through the workspace model. Loading goes through a worker, a direct call or a coroutine and
 * normally ends in finishLoading, which stores the items and their detail ranks and then filters.
 * A new query runs the same filter over the items already held. The filter's result is a list of
 * indices into the items in display order, so items, ranks and indices have to be replaced
 * together.
 */
#include "CorvelNavigationPaletteModel.h"

#include "CorvelACEBridgeModel.h"
#include "CorvelNativeLanguage.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectSearchEngine.h"
#include "CorvelRegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <tuple>

namespace {

// ASCII without a carriage return: every code unit is one character (a
// carriage return and a line feed make one).
bool isPlainASCII(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || c.unicode() == u'\r') {
            return false;
        }
    }
    return true;
}

// Splits text into user-perceived characters, so a letter followed by a combining accent is one
// entry although it takes two code units.
QStringList graphemes(const QString& text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            // The finder answers -1 when it has no further boundary; taking the rest of the text
            // then keeps the tail and ends the loop.
            next = text.size();
        }
        result.append(text.mid(start, next - start));
        start = next;
    }
    return result;
}

// Characters of `text` that begin before code unit `end`.
int charactersBefore(const QString& text, qsizetype end, bool ascii)
{
    // With one code unit per character the offset is already the count, so no boundary search is
    // needed.
    if (ascii) {
        return int(end);
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype position = 0;
    // Counts character starts at 0 and at each boundary below `end`. For an accented letter of two
    // code units and end = 2, the start at 0 counts, the next boundary is 2, and the result is 1.
    while (position >= 0 && position < end) {
        ++count;
        position = finder.toNextBoundary();
    }
    return count;
}

// The greedy in-order test: characters passed over to find each character
// of the query after the previous one's match; none when one is missing.
std::optional<int> skippedInOrder(const CorvelNavigationPaletteItem& item,
                                  const CorvelNavigationPaletteModel::PreparedQuery& query)
{
    const QString& detail = item.searchDetail;
    // Comparing code units gives the same answer as comparing characters only if both sides are
    // plain ASCII; otherwise a bare letter could match the first half of an accented one.
    if (item.asciiDetail && query.ascii) {
        const QChar* text = detail.constData();
        const qsizetype length = detail.size();
        qsizetype position = 0;
        int skipped = 0;
        for (const QChar wanted : query.text) {
            qsizetype found = position;
            while (found < length && text[found] != wanted) {
                ++found;
            }
            if (found == length) {
                return std::nullopt;
            }
            // Query "smp" on "src/main.py": s is found at 0 and skips 0, m at 4 skips 3, p at 9
            // skips 4, so 7 is returned. Searching resumes after the found character, so a doubled
            // letter in the query needs two in the detail.
            skipped += int(found - position);
            position = found + 1;
        }
        return skipped;
    }
    const QStringList characters = graphemes(detail);
    qsizetype position = 0;
    int skipped = 0;
    for (const QString& wanted : query.characters) {
        qsizetype found = position;
        while (found < characters.size() && characters[found] != wanted) {
            ++found;
        }
        if (found == characters.size()) {
            return std::nullopt;
        }
        skipped += int(found - position);
        position = found + 1;
    }
    return skipped;
}

}  // namespace

// ---- CorvelNavigationPaletteItem ----------------------------------------------

CorvelNavigationPaletteItem CorvelNavigationPaletteItem::make(const QUrl& url, const QString& title,
                                                              const QString& detail, std::optional<int> line,
                                                              std::optional<int> column, const QString& symbolName)
{
    CorvelNavigationPaletteItem item;
    item.url = url;
    item.title = title;
    item.detail = detail;
    item.line = line;
    item.column = column;
    item.symbolName = symbolName;
    // Lowercasing once here spares doing it for every item at every keystroke. The ASCII flags and
    // the title length are taken from the lowered text because that is the text matched, and
    // lowercasing can change a string's length.
    item.searchTitle = title.toLower();
    item.searchDetail = detail.toLower();
    item.asciiTitle = isPlainASCII(item.searchTitle);
    item.asciiDetail = isPlainASCII(item.searchDetail);
    item.titleLength = item.asciiTitle ? int(item.searchTitle.size()) : int(graphemes(item.searchTitle).size());
    return item;
}

QString CorvelNavigationPaletteItem::id() const
{
    // Line and column keep symbols of the same name in one file apart; an item without them counts
    // as 0:0.
    return QStringLiteral("%1:%2:%3:%4").arg(url.path()).arg(line.value_or(0)).arg(column.value_or(0)).arg(title);
}

// ---- matching -------------------------------------------------------------------

CorvelNavigationPaletteModel::PreparedQuery CorvelNavigationPaletteModel::PreparedQuery::prepare(const QString& query)
{
    PreparedQuery prepared;
    // Only the ends are trimmed, so spaces inside the query take part in matching. A query of
    // spaces alone becomes empty, which applyFilter treats as no query.
    prepared.text = query.trimmed().toLower();
    prepared.ascii = isPlainASCII(prepared.text);
    prepared.characters = graphemes(prepared.text);
    return prepared;
}

// Lower is better, and the first kind of match that applies decides: the whole title, its start,
// inside the title, inside the detail, then scattered through the detail. For the query "main",
// the title "main" scores 0, "main.py" 2 + 7 - 4 = 5, and "domain.py" 20 + 2 = 22. The query must
// be prepared, since the text is compared as it stands, against lowercase item text.
std::optional<int> CorvelNavigationPaletteModel::matchScore(const CorvelNavigationPaletteItem& item,
                                                            const PreparedQuery& query)
{
    const QString& title = item.searchTitle;
    if (title == query.text) {
        return 0;
    }
    if (title.startsWith(query.text)) {
        return 2 + item.titleLength - int(query.characters.size());
    }
    if (const qsizetype at = title.indexOf(query.text); at >= 0) {
        return 20 + charactersBefore(title, at, item.asciiTitle);
    }
    if (const qsizetype at = item.searchDetail.indexOf(query.text); at >= 0) {
        return 60 + charactersBefore(item.searchDetail, at, item.asciiDetail);
    }
    if (const std::optional<int> skipped = skippedInOrder(item, query)) {
        // "smp" against the detail "src/main.py" passes over 7 characters and scores 127, provided
        // the title did not match earlier.
        return 120 + *skipped;
    }
    return std::nullopt;
}

std::optional<int> CorvelNavigationPaletteModel::matchScore(const CorvelNavigationPaletteItem& item,
                                                            const QString& query)
{
    // Prepares the query anew on each call; a loop over many items should prepare once and use the
    // other overload, as applyFilter does.
    return matchScore(item, PreparedQuery::prepare(query));
}

QString CorvelNavigationPaletteModel::detailPath(const QUrl& projectURL, const QUrl& fileURL)
{
    const QString folder = QDir::cleanPath(projectURL.toLocalFile());
    const QString file = QDir::cleanPath(fileURL.toLocalFile());
    // The closing slash makes the prefix end at a folder boundary: with the project /work/app, the
    // file /work/app2/a.py keeps its full path, while /work/app/src/a.py becomes src/a.py. The
    // root folder already ends in a slash and must not get a second one.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return file.startsWith(prefix) ? file.mid(prefix.size()) : file;
}

QString CorvelNavigationPaletteModel::fileIconName(const QUrl& fileURL)
{
    // Only the part after the last dot counts, in any case, so "notes.MD" gets the Markdown icon.
    const QString extension = QFileInfo(fileURL.path()).suffix().toLower();
    if (extension == u"py" || extension == u"pyw" || extension == u"pyi") {
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    }
    if (extension == u"md" || extension == u"markdown") {
        return QStringLiteral("doc.richtext");
    }
    if (extension == u"json") {
        return QStringLiteral("curlybraces");
    }
    return QStringLiteral("doc");
}

QString CorvelNavigationPaletteModel::headerIconName(CorvelNavigationPaletteMode mode)
{
    switch (mode) {
    case CorvelNavigationPaletteMode::file:
        return QStringLiteral("doc.text.magnifyingglass");
    case CorvelNavigationPaletteMode::symbol:
        return QStringLiteral("function");
    case CorvelNavigationPaletteMode::recent:
        return QStringLiteral("clock.arrow.circlepath");
    }
    return {};
}

QString CorvelNavigationPaletteModel::placeholder(CorvelNavigationPaletteMode mode)
{
    switch (mode) {
    case CorvelNavigationPaletteMode::file:
        return QStringLiteral("Go to File");
    case CorvelNavigationPaletteMode::symbol:
        return QStringLiteral("Go to Symbol in Current File");
    case CorvelNavigationPaletteMode::recent:
        return QStringLiteral("Recent Files");
    }
    return {};
}

// ---- the palette's state ----------------------------------------------------------

CorvelNavigationPaletteModel::CorvelNavigationPaletteModel(CorvelNativeWorkspaceModel& model,
                                                           CorvelNavigationPaletteMode mode, QObject* parent)
    : QObject(parent), m_model(&model), m_mode(mode)
{
}

QList<CorvelNavigationPaletteItem> CorvelNavigationPaletteModel::filteredItems() const
{
    QList<CorvelNavigationPaletteItem> rows;
    rows.reserve(m_filtered.size());
    for (const qsizetype index : m_filtered) {
        rows.append(m_items[index]);
    }
    return rows;
}

QString CorvelNavigationPaletteModel::emptyText() const
{
    // The query as typed: spaces alone still name what found nothing.
    return m_query.isEmpty() ? QStringLiteral("No items available.")
                             : QStringLiteral("No matches for “") + m_query + QStringLiteral("”.");
}

void CorvelNavigationPaletteModel::setQuery(const QString& query)
{
    m_query = query;
    // The old index referred to the previous order of rows, so the best match is selected. The
    // list is refiltered before the selection signal, so its listeners already see the new rows.
    m_selectedIndex = 0;
    applyFilter();
    Q_EMIT selectedIndexChanged(0);
}

void CorvelNavigationPaletteModel::setSelectedIndex(int index)
{
    // Stores the index unchecked: moveSelection clamps before calling, and openSelected tests the
    // range before using it.
    m_selectedIndex = index;
    Q_EMIT selectedIndexChanged(index);
}

void CorvelNavigationPaletteModel::moveSelection(int step)
{
    // The lower bound of 0 keeps the clamp's range valid for an empty list, where count - 1 would
    // be -1. The selection stops at the ends: with three rows, a step of +1 from index 2 stays at
    // 2, and the signal is still emitted.
    const int last = std::max(0, filteredCount() - 1);
    setSelectedIndex(std::clamp(m_selectedIndex + step, 0, last));
}

void CorvelNavigationPaletteModel::applyFilter()
{
    const PreparedQuery query = PreparedQuery::prepare(m_query);
    m_filtered.clear();
    // Without a query the items keep the order they were loaded in. This also keeps empty text
    // away from matchScore, where it would count as the start of any title and rank by title
    // length.
    if (query.text.isEmpty()) {
        m_filtered.reserve(m_items.size());
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            m_filtered.append(i);
        }
        Q_EMIT filteredItemsChanged();
        return;
    }
    // Reused from keystroke to keystroke: no new pages per keystroke.
    std::vector<Kept>& kept = m_kept;
    kept.clear();
    kept.reserve(size_t(m_items.size()));
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        // Reading through a const view keeps the list from detaching, which would copy all items
        // if it were shared.
        if (const std::optional<int> score = matchScore(std::as_const(m_items)[i], query)) {
            // The rank is looked up by the item's own index, so m_detailRanks must have one entry
            // per item in the same order as m_items.
            kept.push_back({*score, m_detailRanks[size_t(i)], i});
        }
    }
    std::sort(kept.begin(), kept.end());
    m_filtered.reserve(qsizetype(kept.size()));
    for (const Kept& item : kept) {
        m_filtered.append(item.index);
    }
    Q_EMIT filteredItemsChanged();
}

CorvelNavigationPaletteItem CorvelNavigationPaletteModel::fileItem(const QUrl& url) const
{
    // With the workspace model gone, an empty project URL stands in and the item is still built.
    const QUrl projectURL = m_model ? m_model->projectURL() : QUrl();
    return CorvelNavigationPaletteItem::make(url, QFileInfo(url.path()).fileName(), detailPath(projectURL, url),
                                             std::nullopt, std::nullopt, fileIconName(url));
}

void CorvelNavigationPaletteModel::setFileItems(const QList<QUrl>& urls)
{
    QList<CorvelNavigationPaletteItem> items;
    items.reserve(urls.size());
    for (const QUrl& url : urls) {
        items.append(fileItem(url));
    }
    finishLoading(std::move(items));
}

void CorvelNavigationPaletteModel::setSymbolItems(const QUrl& fileURL, const QList<CorvelNativeOutlineSymbol>& symbols)
{
    QList<CorvelNavigationPaletteItem> items;
    items.reserve(symbols.size());
    for (const CorvelNativeOutlineSymbol& symbol : symbols) {
        // All symbols share the file's URL and differ by name and position; the line stored here
        // is what open later passes on to jump to the symbol.
        items.append(CorvelNavigationPaletteItem::make(fileURL, symbol.name, symbol.detail, symbol.line, symbol.column,
                                                       CorvelNativeOutlineSymbol::symbolImageName(symbol.kind)));
    }
    finishLoading(std::move(items));
}

void CorvelNavigationPaletteModel::finishLoading(QList<CorvelNavigationPaletteItem> items)
{
    m_items = std::move(items);
    // Ties are ordered by detail: ranked once here.
    QStringList details;
    details.reserve(m_items.size());
    for (const CorvelNavigationPaletteItem& item : std::as_const(m_items)) {
        details.append(item.detail);
    }
    // The ranks must be in place before applyFilter runs, since it reads them for a query typed
    // while the items were still loading. Comparing ranks while sorting also avoids comparing
    // detail strings at each keystroke.
    m_detailRanks = CorvelProjectSearchEngine::fileBrowserRanks(details);
    m_selectedIndex = 0;
    applyFilter();
    Q_EMIT selectedIndexChanged(0);
    // Items can also be set without loadItems having started a load; the signal is then left out
    // because the state did not change.
    if (m_loading) {
        m_loading = false;
        Q_EMIT loadingChanged(false);
    }
}

void CorvelNavigationPaletteModel::loadItems()
{
    m_loading = true;
    Q_EMIT loadingChanged(true);
    if (!m_model) {
        finishLoading({});
        return;
    }
    switch (m_mode) {
    case CorvelNavigationPaletteMode::file: {
        // The walk runs on a worker; a palette gone meanwhile takes its
        // watcher with it and the answer is dropped.
        auto* watcher = new QFutureWatcher<QList<QUrl>>(this);
        // Connected before setFuture, so a walk that finishes quickly cannot signal before anyone
        // listens.
        connect(watcher, &QFutureWatcher<QList<QUrl>>::finished, this, [this, watcher] {
            watcher->deleteLater();
            setFileItems(watcher->result());
        });
        // The worker gets its own copy of the root and touches neither this object nor the
        // workspace model, which stay on their own thread.
        const QUrl root = m_model->projectURL();
        watcher->setFuture(
            QtConcurrent::run([root] { return CorvelProjectSearchEngine::enumerateProjectFiles(root, fileLimit); }));
        return;
    }
    case CorvelNavigationPaletteMode::recent:
        setFileItems(m_model->documents().recentFiles);
        return;
    case CorvelNavigationPaletteMode::symbol:
        // The coroutine runs up to its first suspension and then returns here; dropping the
        // returned task does not cancel it, so loading continues after this call.
        loadSymbols();
        return;
    }
}

QCoro::Task<> CorvelNavigationPaletteModel::loadSymbols()
{
    // The palette can be deleted while the coroutine is suspended. The guard lives in the
    // coroutine's frame and is tested after each co_await, before any member is touched again.
    QPointer<CorvelNavigationPaletteModel> self(this);
    const std::optional<QUrl> selected = m_model->selectedFileURL();
    if (!selected) {
        // Nothing to outline. The selection stays; rows of items no longer
        // held go with them.
        m_items.clear();
        m_detailRanks.clear();
        m_filtered.clear();
        // This exit does not pass through finishLoading, so it has to end the loading state
        // itself.
        m_loading = false;
        Q_EMIT loadingChanged(false);
        co_return;
    }
    const QUrl fileURL = *selected;
    // The editor's text, unsaved edits included; else the saved file.
    const CorvelACEBridgeModel::Result<QString> edited = co_await m_model->editorBridge().editorText();
    if (!self) {
        co_return;
    }
    QString text;
    if (edited) {
        text = *edited;
    } else {
        const QString path = fileURL.toLocalFile();
        // Reading and decoding run on a worker to keep the interface responsive. A file that
        // cannot be read within the size limit or is not valid UTF-8 yields empty text, which is
        // parsed like any other.
        QFuture<QString> reading = QtConcurrent::run([path] {
            const auto bytes = CorvelRegularFile::contents(path, CorvelNativeWorkspaceModel::largeFileThreshold);
            return bytes ? CorvelRegularFile::utf8Text(*bytes).value_or(QString()) : QString();
        });
        const QString saved = co_await reading;
        if (!self) {
            co_return;
        }
        text = saved;
    }
    setSymbolItems(fileURL, CorvelNativeOutlineSymbol::parse(CorvelNativeLanguage::detect(fileURL), text));
}

void CorvelNavigationPaletteModel::openSelected()
{
    // Return on an empty list does nothing, because index 0 is not below a count of 0.
    if (m_selectedIndex >= 0 && m_selectedIndex < filteredCount()) {
        open(filteredItem(m_selectedIndex));
    }
}

void CorvelNavigationPaletteModel::open(const CorvelNavigationPaletteItem& item)
{
    // Copies: closing deletes the palette, and with it this item.
    const QUrl url = item.url;
    const std::optional<int> line = item.line;
    QPointer<CorvelNativeWorkspaceModel> model = m_model;
    if (!model) {
        return;
    }
    if (line) {
        model->openFile(url, *line);
    } else {
        model->openFile(url);
    }
    // Closing comes last, after the file has been requested, because this object may no longer
    // exist when it returns; nothing may use a member after it.
    close();
}

void CorvelNavigationPaletteModel::close()
{
    if (m_model) {
        // Only clears the mode in the shared document state; the overlay that shows the palette
        // for that mode takes it down. Without a workspace model there is nothing to clear.
        m_model->updateDocuments(
            [](CorvelWorkspaceDocumentsState& documents) { documents.navigationPaletteMode = std::nullopt; });
    }
}

#include "moc_CorvelNavigationPaletteModel.cpp"
