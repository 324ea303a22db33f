// Files too large to load whole: opened off the main thread and shown one
// page at a time; paging saves an edited page first; a page is saved back
// into the file at its byte range.
#include "CorvelNativeTextEditorCoordinator.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>

#include "CorvelDocumentDirtyTracker.h"
#include "CorvelLineNumberRulerView.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeWorkspaceModel.h"

namespace {

using Document = CorvelLargeFileDocument;
using Page = CorvelLargeFileDocument::Page;

// A page not valid UTF-8 is still shown, decoded with replacements, but
// read-only: `read` (given the decoding) is asked strictly, then so.
template <typename Read>
auto showingAnyBytes(Read read)
{
    auto page = read(Document::Decoding::strict);
    if (!page && page.error().kind() == CorvelLargeFileDocumentError::Kind::inapplicableStringEncoding) {
        return read(Document::Decoding::replacing);
    }
    return page;
}

Document::Result<Page> pageShowingAnyBytes(const Document& document, qint64 start)
{
    return showingAnyBytes([&](Document::Decoding decoding) { return document.page(start, std::nullopt, decoding); });
}

// The same for the page that ends the file.
Document::Result<Page> endPageShowingAnyBytes(const Document& document)
{
    return showingAnyBytes([&](Document::Decoding decoding) { return document.endPage(decoding); });
}

struct Opened {
    std::shared_ptr<const Document> document;
    Page page;
};

}  // namespace

void CorvelNativeTextEditorCoordinator::startPagedLoad(const QUrl& url, std::optional<qint64> line, bool atEnd)
{
    if (m_workspace) {
        m_workspace->updateDocuments([](CorvelWorkspaceDocumentsState& documents) { documents.largeFilePageInfo.reset(); });
    }
    m_isLoading = true;
    m_textView->loadText(QString());
    // Set while the view is empty: the pages are then laid out once.
    m_textView->setPlainShaping(true);
    m_foldGlyphFilter.reset(m_textView->document());
    m_isLoading = false;
    // Until the first page is shown there is nothing to edit or save.
    setEditable(false);
    m_showingFailedLoad = true;
    refreshWorkspaceDecorations();

    if (atEnd) {
        // A load of this file under way is indexing it already.
        std::optional<Indexing> indexing;
        if (m_largeIndexing && m_largeIndexing->first == url &&
            (!m_largeIndexing->second.isFinished() || m_largeIndexing->second.result())) {
            indexing = m_largeIndexing->second;  // (a failed one is tried again)
        }
        finishPagedLoadAtEnd(url, m_largeLoadGeneration, indexing);
    } else {
        finishPagedLoad(url, line, m_largeLoadGeneration);
    }
}

// A member coroutine, not a lambda one: g++ 12 can leave a lambda
// coroutine's by-value parameters referring to the caller's objects.
QCoro::Task<> CorvelNativeTextEditorCoordinator::finishPagedLoad(QUrl url, std::optional<qint64> line, int generation)
{
    const QPointer<CorvelNativeTextEditorCoordinator> self(this);
    // The future and the work are named locals: g++ 12 can destroy the
    // temporaries of a co_await expression twice, which released the URL
    // shared with m_loadedURL and left it dangling.
    // The document is handed on as soon as it is indexed, for Last while
    // this load still cuts its page.
    const auto indexed = std::make_shared<QPromise<Document::Result<std::shared_ptr<const Document>>>>();
    indexed->start();
    m_largeIndexing = std::pair(url, indexed->future());
    const auto openWork = [url, line, indexed]() -> tl::expected<Opened, CorvelError> {
        const auto document = Document::open(url);
        indexed->addResult(document);
        indexed->finish();
        if (!document) {
            return tl::unexpected(document.error().toCorvelError());
        }
        const qint64 wanted = std::clamp<qint64>(line.value_or(1), 1, (*document)->lineCount());
        auto page = pageShowingAnyBytes(**document, (*document)->byteOffset(wanted));
        if (!page) {
            return tl::unexpected(page.error().toCorvelError());
        }
        return Opened{*document, *page};
    };
    QFuture<tl::expected<Opened, CorvelError>> opening = QtConcurrent::run(openWork);
    const tl::expected<Opened, CorvelError> opened = co_await opening;
    if (!self || !acceptLargeLoad(url, generation, opened ? nullptr : &opened.error())) {
        co_return;
    }
    m_largeDocument = opened->document;
    showLargeFilePage(opened->page, opened->document);
}

// The end of a file first: its last page is read back from the end (as
// `tail` does) and shown at once, read-only and without line numbers; then
// the whole file is indexed, and the gutter numbers the same page a moment
// later (for a 200 MB file, the time it takes to count its line feeds).
QCoro::Task<> CorvelNativeTextEditorCoordinator::finishPagedLoadAtEnd(QUrl url, int generation,
                                                                     std::optional<Indexing> indexing)
{
    const QPointer<CorvelNativeTextEditorCoordinator> self(this);
    const auto endWork = [url]() -> tl::expected<Document::EndPage, CorvelError> {
        const auto end = showingAnyBytes([&](Document::Decoding decoding) { return Document::lastPage(url, decoding); });
        return end.map_error([](const CorvelLargeFileDocumentError& error) { return error.toCorvelError(); });
    };
    QFuture<tl::expected<Document::EndPage, CorvelError>> reading = QtConcurrent::run(endWork);
    const tl::expected<Document::EndPage, CorvelError> end = co_await reading;
    if (!self || !acceptLargeLoad(url, generation, end ? nullptr : &end.error()) || !m_textView) {
        co_return;
    }
    if (m_ruler) {
        m_ruler->setLineNumbersKnown(false);  // before the text: no wrong number for it, ever
    }
    putLargeFilePageText(end->page);
    m_showingFailedLoad = false;
    scrollToLargeFilePageEnd();

    const auto indexWork = [url] { return Document::open(url); };
    Indexing indexed = indexing ? *indexing : QtConcurrent::run(indexWork);
    m_largeIndexing = std::pair(url, indexed);
    const Document::Result<std::shared_ptr<const Document>> document = co_await indexed;
    const std::optional<CorvelError> failure =
        document ? std::nullopt : std::optional(document.error().toCorvelError());
    if (!self || !acceptLargeLoad(url, generation, failure ? &*failure : nullptr)) {
        co_return;
    }
    const auto numberWork = [found = *document, end = *end]() -> tl::expected<Opened, CorvelError> {
        if (std::optional<Page> page = found->numbered(end)) {
            return Opened{found, *page};
        }
        // The file changed after its end was read: the end it has now.
        auto page = endPageShowingAnyBytes(*found);
        if (!page) {
            return tl::unexpected(page.error().toCorvelError());
        }
        return Opened{found, *page};
    };
    QFuture<tl::expected<Opened, CorvelError>> numbering = QtConcurrent::run(numberWork);
    const tl::expected<Opened, CorvelError> opened = co_await numbering;
    if (!self || !acceptLargeLoad(url, generation, opened ? nullptr : &opened.error())) {
        co_return;
    }
    m_largeDocument = opened->document;
    const Page& numbered = opened->page;
    if (!m_textView) {
        co_return;
    }
    if (numbered.startByte == end->page.startByte && numbered.endByte == end->page.endByte &&
        numbered.text == end->page.text) {
        // The page shown: only its numbers were missing; the view stays where the user scrolled it.
        m_largePage = numbered;
        numberLargeFilePage(numbered, opened->document);
    } else {
        showLargeFilePage(numbered, opened->document);
        scrollToLargeFilePageEnd();
    }
}

bool CorvelNativeTextEditorCoordinator::acceptLargeLoad(const QUrl& url, int generation, const CorvelError* failure)
{
    // A later load or file switch wins.
    if (m_largeLoadGeneration != generation || m_loadedURL != url) {
        return false;
    }
    if (failure && m_workspace) {
        m_workspace->reportDocumentLoadFailure(*failure, url);
    }
    return !failure;
}

void CorvelNativeTextEditorCoordinator::putLargeFilePageText(const Page& page)
{
    m_isLoading = true;
    m_largePage = page;
    m_textView->loadText(page.text);
    m_foldGlyphFilter.reset(m_textView->document());
    if (m_textColor.isValid()) {
        m_textView->applyFont(m_textView->font(), m_textColor);
    }
    m_textView->setSelectedRange({0, 0});
    m_textView->document()->clearUndoRedoStacks();
    m_isLoading = false;
    ++m_documentRevision;
    m_foldRegions.clear();
    m_foldedRegionKeys.clear();
    if (m_ruler) {
        m_ruler->setFoldStartLines({});
        m_ruler->setFoldedLines({});
    }
}

void CorvelNativeTextEditorCoordinator::numberLargeFilePage(const Page& page, const std::shared_ptr<const Document>& document)
{
    m_showingFailedLoad = false;
    m_largePageReadOnly = page.hasReplacements;
    setEditable(!m_largePageReadOnly);
    if (m_ruler) {
        m_ruler->setLineNumberOffset(int(page.startLine - 1));
        m_ruler->setLineNumbersKnown(true);
        m_ruler->recomputeLineStarts();
    }
    if (m_workspace) {
        const CorvelLargeFilePageInfo info{page.startLine, page.endLine,      document->lineCount(),
                                           page.startByte, page.endByte, document->size()};
        m_workspace->updateDocuments([&](CorvelWorkspaceDocumentsState& documents) { documents.largeFilePageInfo = info; });
        m_workspace->markDocumentSaved(document->url());
    }
    scheduleHighlighting(true, true);
    publishCaretStatus();
}

void CorvelNativeTextEditorCoordinator::showLargeFilePage(const Page& page, const std::shared_ptr<const Document>& document)
{
    if (!m_textView) {
        return;
    }
    putLargeFilePageText(page);
    numberLargeFilePage(page, document);
    m_textView->verticalScrollBar()->setValue(0);
    m_textView->horizontalScrollBar()->setValue(0);
}

void CorvelNativeTextEditorCoordinator::scrollToLargeFilePageEnd()
{
    // Straight to the end: with the viewport updating, the jump would first
    // lay out every line between the top and the end to scroll by pixels.
    QWidget* viewport = m_textView->viewport();
    viewport->setUpdatesEnabled(false);
    m_textView->verticalScrollBar()->setValue(m_textView->verticalScrollBar()->maximum());
    m_textView->horizontalScrollBar()->setValue(0);
    viewport->setUpdatesEnabled(true);
    // The caret follows in the next turn, after the page is painted: moving
    // it off line 1 lays out every line of the page on the way.
    const QPointer<CorvelNativeTextEditorCoordinator> self(this);
    const int revision = m_documentRevision;
    QMetaObject::invokeMethod(
        this,
        [self, revision] {
            if (self && self->m_textView && self->m_documentRevision == revision &&
                self->m_textView->selectedRange() == CorvelTextRange{0, 0}) {
                self->m_textView->setSelectedRange({self->m_textView->textLength(), 0});
            }
        },
        Qt::QueuedConnection);
}

QCoro::Task<> CorvelNativeTextEditorCoordinator::showLargeFileEnd()
{
    const QPointer<CorvelNativeTextEditorCoordinator> self(this);
    if (!m_largeDocument) {
        // Still indexing (or its open failed): start again from the end.
        if (m_loadedURL && m_workspace && m_workspace->documentKind(*m_loadedURL) == CorvelDocumentKind::largeText) {
            ++m_largeLoadGeneration;
            m_largePage.reset();
            startPagedLoad(*m_loadedURL, std::nullopt, true);
        }
        co_return;
    }
    PageOperation ending = [](const Document& document) -> Document::Result<std::optional<Page>> {
        return endPageShowingAnyBytes(document).map([](Page page) { return std::optional<Page>(std::move(page)); });
    };
    QCoro::Task<> paging = runLargeFilePageOperation(std::move(ending));
    co_await paging;
    if (self && self->m_textView && self->m_largePage && self->m_largeDocument &&
        self->m_largePage->endByte == self->m_largeDocument->size()) {
        self->scrollToLargeFilePageEnd();
    }
}

QCoro::Task<> CorvelNativeTextEditorCoordinator::showAdjacentLargeFilePage(bool forward)
{
    const QPointer<CorvelNativeTextEditorCoordinator> self(this);
    PageOperation adjacent = [self, forward](const Document& document) -> Document::Result<std::optional<Page>> {
        if (!self) {
            return std::optional<Page>();
        }
        return self->adjacentLargeFilePage(forward, document);
    };
    QCoro::Task<> paging = runLargeFilePageOperation(std::move(adjacent));
    co_await paging;
}

auto CorvelNativeTextEditorCoordinator::largeFilePage(qint64 line, const Document& document) -> Document::Result<Page>
{
    const qint64 wanted = std::clamp<qint64>(line, 1, document.lineCount());
    return pageShowingAnyBytes(document, document.byteOffset(wanted));
}

auto CorvelNativeTextEditorCoordinator::adjacentLargeFilePage(bool forward, const Document& document) const
    -> Document::Result<std::optional<Page>>
{
    if (!m_largePage) {
        return std::optional<Page>();
    }
    if (forward) {
        if (m_largePage->endByte >= document.size()) {
            return std::optional<Page>();
        }
        return pageShowingAnyBytes(document, m_largePage->endByte).map([](Page page) {
            return std::optional<Page>(std::move(page));
        });
    }
    auto previous = document.previousPage(m_largePage->startByte, m_largePage->startLine);
    if (!previous && previous.error().kind() == CorvelLargeFileDocumentError::Kind::inapplicableStringEncoding) {
        return document.previousPage(m_largePage->startByte, m_largePage->startLine, Document::Decoding::replacing);
    }
    return previous;
}

QCoro::Task<> CorvelNativeTextEditorCoordinator::loadLargeFilePage(PageMaker makePage)
{
    PageOperation making = [makePage](const Document& document) -> Document::Result<std::optional<Page>> {
        return makePage(document).map([](Page page) { return std::optional<Page>(std::move(page)); });
    };
    QCoro::Task<> paging = runLargeFilePageOperation(std::move(making));
    co_await paging;
}

QCoro::Task<> CorvelNativeTextEditorCoordinator::runLargeFilePageOperation(PageOperation operation)
{
    const QPointer<CorvelNativeTextEditorCoordinator> self(this);
    if (!m_workspace) {
        co_return;
    }
    if (m_workspace->isDirty()) {
        const QPointer<CorvelNativeWorkspaceModel> workspace = m_workspace;
        auto saving = workspace->saveSelectedFile(false);
        co_await saving;
        // A failed or refused save keeps the edited page (the save said why).
        if (!self || !workspace || workspace->isDirty()) {
            co_return;
        }
    }
    if (!self->m_largeDocument) {
        co_return;
    }
    const std::shared_ptr<const Document> document = self->m_largeDocument;
    const auto page = operation(*document);
    if (!page) {
        self->m_workspace->setErrorMessage(page.error().message());
        co_return;
    }
    if (*page) {  // none: past either end of the file, nothing changes
        self->showLargeFilePage(**page, document);
    }
}

tl::expected<void, CorvelError> CorvelNativeTextEditorCoordinator::saveLargeFilePage(const QUrl& target)
{
    const CorvelError unavailable = CorvelEditorBridgeError(CorvelEditorBridgeError::Kind::editorUnavailable).toCorvelError();
    if (!m_largeDocument || !m_largePage || !m_textView || !m_loadedURL || *m_loadedURL != m_largeDocument->url()) {
        return tl::unexpected(unavailable);
    }
    if (m_largePageReadOnly) {
        // Its U+FFFD replacements would overwrite the original bytes.
        return tl::unexpected(
            CorvelLargeFileDocumentError(CorvelLargeFileDocumentError::Kind::inapplicableStringEncoding,
                                         m_largeDocument->url().toLocalFile())
                .toCorvelError());
    }
    const int remembered = m_textView->selectedRange().location;
    const std::shared_ptr<const Document> document = m_largeDocument;
    const Page shown = *m_largePage;
    if (auto written = document->save(m_textView->fileText(), shown.startByte, shown.endByte, target); !written) {
        return tl::unexpected(written.error().toCorvelError());
    }
    if (CorvelDocumentDirtyTracker::standardized(target) != document->url()) {
        return {};  // Save As: the editor keeps showing this page of the open file
    }
    auto reopened = Document::open(document->url());
    if (!reopened) {
        return tl::unexpected(reopened.error().toCorvelError());
    }
    auto page = largeFilePage(std::min(shown.startLine, (*reopened)->lineCount()), **reopened);
    if (!page) {
        return tl::unexpected(page.error().toCorvelError());
    }
    m_largeDocument = *reopened;
    showLargeFilePage(*page, *reopened);
    m_textView->setSelectedRange({std::min(remembered, m_textView->textLength()), 0});
    return {};
}
