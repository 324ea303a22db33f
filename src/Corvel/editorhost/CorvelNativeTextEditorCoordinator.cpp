// Documents and view state: following the selected file, loading and
// decoding it, keeping each file's selections, scroll position and folds,
// revealing positions, whole-text replacement, highlight scheduling and
// folding.
#include "CorvelNativeTextEditorCoordinator.h"

#include <QCoro/QCoroFuture>
#include <QFrame>
#include <QScrollBar>
#include <QTextCursor>
#include <QtConcurrent/QtConcurrentRun>

#include "CorvelACEBridgeModel.h"
#include "CorvelDataHelpers.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelEditorLanguageService.h"
#include "CorvelExecutionActivity.h"
#include "CorvelLineNumberRulerView.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelMarksController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelRegularFile.h"
#include "KoLogger.h"

namespace {

// Every comparison with m_loadedURL goes through this, because switchTo stores that member in
// standardized form. A raw URL compared with it could look like a different file and set off a
// needless switch and reload.
QUrl standardized(const QUrl& url)
{
    return CorvelDocumentDirtyTracker::standardized(url);
}

// Keeps "no file" as std::nullopt, so an absent selection equals an absent m_loadedURL and
// showDocument has nothing to do.
std::optional<QUrl> standardized(const std::optional<QUrl>& url)
{
    return url ? std::optional<QUrl>(standardized(*url)) : std::nullopt;
}

}  // namespace

CorvelNativeTextEditorCoordinator::CorvelNativeTextEditorCoordinator(CorvelNativeWorkspaceModel* workspace,
                                                                     CorvelACEBridgeModel* bridge, QObject* parent)
    : CorvelNativeEditorCoordinator(parent),
      m_workspace(workspace),
      m_bridge(bridge),
      m_languageService(CorvelEditorLanguageService::installed())
{
    m_highlightTimer.setSingleShot(true);
    m_highlightTimer.setInterval(highlightDelayMs);
    // The flag is read when the timer fires, not when it is started, so the latest
    // scheduleHighlighting call decides whether decorations are included.
    QObject::connect(&m_highlightTimer, &QTimer::timeout, this,
                     [this] { highlightAfterEdits(m_highlightIncludesDecorations); });
    m_foldTimer.setSingleShot(true);
    QObject::connect(&m_foldTimer, &QTimer::timeout, this, [this] {
        // The work is moved out of m_foldWork before it runs. It therefore runs at most once, and
        // work scheduled while it runs is not wiped afterwards.
        if (const auto work = std::exchange(m_foldWork, {})) {
            work();
        }
    });
    if (m_bridge) {
        m_bridge->setNativeCoordinator(this);
    }
}

CorvelNativeTextEditorCoordinator::~CorvelNativeTextEditorCoordinator()
{
    // Deletion is left to the event loop, so a popover that still has a handler of its own on the
    // stack is not destroyed beneath it.
    if (m_languagePopover) {
        m_languagePopover->deleteLater();
    }
    if (m_textPopover) {
        m_textPopover->deleteLater();
    }
}

// ---- The workspace's editor interface ----------------------------------------

QString CorvelNativeTextEditorCoordinator::text() const
{
    if (!m_textView) {
        return {};
    }
    QString viewText = m_textView->string();
    // The view holds line feeds only; this gives each line the break it has in the file. Callers
    // get text fit for writing to disk, and its length can differ from the view's.
    QString saved = m_textView->lineBreaks().fileText(viewText);
    // Whoever asked may record it as saved (a save, a load): it is equal now.
    m_handedOutComparison = SavedTextComparison{saved, CorvelTextComparison(std::move(viewText), true), true};
    // The returned string shares its storage with the copy in m_handedOutComparison.
    // isCanonicallyEqual relies on that sharing to recognise this text when the caller passes it
    // back as the saved one.
    return saved;
}

// Answers in stages, cheapest first: exact equality in view form, then canonical equality in view
// form, and only then a comparison of complete file texts. The view is read range by range in the
// first two, so the whole text is built only when the last stage is reached.
bool CorvelNativeTextEditorCoordinator::isCanonicallyEqual(const QString& savedText) const
{
    if (!m_textView) {
        return savedText.isEmpty();  // text() is empty without a view
    }
    // isSharedWith looks at storage, not characters, so this test costs the same for any length.
    // Equal text in other storage only causes the comparison to be rebuilt; the answer stays the
    // same.
    if (!m_savedComparison || !m_savedComparison->savedText.isSharedWith(savedText)) {
        if (m_handedOutComparison && m_handedOutComparison->savedText.isSharedWith(savedText)) {
            m_savedComparison = std::exchange(m_handedOutComparison, std::nullopt);
        } else {
            // This text did not come from text(), so madeHere is false and the exact-equality
            // shortcut below is barred. Equal view text proves too little here: "a\r\nb" and
            // "a\nb" both read "a\nb" in the view.
            m_savedComparison = SavedTextComparison{
                savedText, CorvelTextComparison(CorvelTextLineBreaks(savedText).viewText()), false};
        }
    }
    SavedTextComparison& saved = *m_savedComparison;
    const CorvelNativeCodeTextView* view = m_textView;
    const auto read = [view](CorvelTextRange range) { return view->textInRange(range); };
    const int length = m_textView->textLength();
    if (saved.madeHere && saved.comparison.equals(length, read)) {
        return true;
    }
    // A difference in view form settles the matter without building the file text. Otherwise the
    // last step calls text(), which also replaces m_handedOutComparison; `saved` refers to the
    // other member and stays valid.
    if (!saved.comparison.canonicallyEquals(length, read)) {
        return false;
    }
    // Equivalent in the view, where every line break is a line feed: the
    // line breaks the saved form gives each line decide.
    return CorvelDocumentDirtyTracker::isCanonicallyEqual(text(), savedText);
}

std::pair<qint64, qint64> CorvelNativeTextEditorCoordinator::selectedRange() const
{
    if (!m_textView) {
        return {0, 0};
    }
    const CorvelTextRange range = m_textView->selectedRange();
    return {range.location, range.length};
}

// Replaces the whole document, whatever the selection, and leaves a bare caret near the old place.
// On refusal the view is untouched and the error tells a paged file apart from a missing or
// emptied view.
tl::expected<void, CorvelEditorBridgeError> CorvelNativeTextEditorCoordinator::insertText(const QString& text)
{
    using Kind = CorvelEditorBridgeError::Kind;
    if (m_largeDocument) {
        return tl::unexpected(Kind::largeFileRequiresPagedEditing);
    }
    // A view emptied by a failed load holds no file: nothing may be put in its place.
    if (!m_textView || m_showingFailedLoad) {
        return tl::unexpected(Kind::editorUnavailable);
    }
    // Read before the edit, since replacing the document moves the caret. For a selection, its
    // start is what is remembered.
    const int remembered = m_textView->selectedRange().location;
    const QString viewText = CorvelTextLineEnding::normalized(text);
    QTextCursor cursor(m_textView->document());
    // The edit block joins removal and insertion into one undo step, so a single undo brings the
    // old text back.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(viewText);
    cursor.endEditBlock();
    // The caret is clamped to the normalized text, the one the view now holds. A caret at 120
    // lands at 50 when the new text has 50 characters, and stays at 120 when it has 500.
    m_textView->setSelectedRange({std::min(int(viewText.size()), remembered), 0});
    m_textView->centerCursor();
    return {};
}

// Copies selections, scroll position and folds to a second URL, and only when `from` is the file
// on show. The entries under `from` remain and m_loadedURL does not change, so the switch to the
// new name is a separate step.
void CorvelNativeTextEditorCoordinator::transferDocumentState(const QUrl& from, const QUrl& to)
{
    if (!m_loadedURL || *m_loadedURL != standardized(from) || !m_workspace) {
        return;
    }
    // Both saves come first so that what is copied is the present state of the view and not the
    // one stored at the last switch.
    saveDocumentViewState();
    saveFoldState();
    auto& states = m_workspace->nativeDocumentViewStates();
    if (const auto found = states.constFind(standardized(from)); found != states.cend()) {
        // Taken by value because the insert below can rearrange the container, after which a
        // reference into it would no longer hold.
        const CorvelNativeDocumentViewState copy = *found;
        states.insert(standardized(to), copy);
    }
    m_workspace->nativeFoldKeysByFile().insert(standardized(to), m_foldedRegionKeys);
}

// Stores under m_loadedURL, so it has to run while that still names the file in the view. An
// earlier entry for the same file is replaced.
void CorvelNativeTextEditorCoordinator::saveDocumentViewState()
{
    if (!m_loadedURL || !m_textView || !m_workspace) {
        return;
    }
    CorvelNativeDocumentViewState state;
    for (const CorvelTextRange& range : m_textView->effectiveSelectionRanges()) {
        state.selections.append({range.location, range.length});
    }
    state.visibleOrigin = QPointF(m_textView->horizontalScrollBar()->value(), m_textView->verticalScrollBar()->value());
    m_workspace->nativeDocumentViewStates().insert(*m_loadedURL, state);
}

// Reads the file again even when it is already loaded, unlike showDocument. In that case switchTo
// is skipped, so the current fold keys stay and load uses the view state stored last.
void CorvelNativeTextEditorCoordinator::loadDocument(const QUrl& url, std::optional<qint64> line, qint64 column)
{
    if (standardized(url) != m_loadedURL) {
        switchTo(url);
    }
    load(line, column);
}

// ---- Host ---------------------------------------------------------------------

void CorvelNativeTextEditorCoordinator::attach(CorvelNativeCodeTextView* textView, CorvelLineNumberRulerView* ruler)
{
    // Connections to the previous view are cut first; otherwise its edits and scrolling would
    // still be reported here as those of the new view.
    for (const auto& connection : std::as_const(m_viewConnections)) {
        QObject::disconnect(connection);
    }
    m_viewConnections.clear();
    m_textView = textView;
    m_ruler = ruler;
    // Both indexes describe the previous view's document, so they are marked stale even when the
    // new view is null.
    m_foldIndexCurrent = false;
    m_runnableTestIndexCurrent = false;
    if (!textView) {
        return;
    }
    // Only edits reach contentsChange: layout colours and hidden lines mark
    // the layout dirty without a change of the contents.
    m_viewConnections.append(QObject::connect(textView->document(), &QTextDocument::contentsChange, this,
                                              [this](int position, int removed, int added) {
                                                  textDidChange(position, removed, added);
                                              }));
    m_viewConnections.append(QObject::connect(textView, &QPlainTextEdit::cursorPositionChanged, this,
                                              [this] { selectionDidChange(); }));
    // Extending a selection can raise both this signal and cursorPositionChanged, so
    // selectionDidChange may run twice for one movement.
    m_viewConnections.append(QObject::connect(textView, &QPlainTextEdit::selectionChanged, this,
                                              [this] { selectionDidChange(); }));
    for (QScrollBar* bar : {textView->verticalScrollBar(), textView->horizontalScrollBar()}) {
        m_viewConnections.append(QObject::connect(bar, &QScrollBar::valueChanged, this,
                                                  [this](int) { handleScrollBoundsChange(); }));
    }
    // The callbacks below are stored in the view and the ruler, which may outlive the coordinator.
    // Each one tests this guarded pointer before using it.
    const QPointer<CorvelNativeTextEditorCoordinator> self(this);
    textView->requestLanguageCompletions = [self] {
        if (self) {
            self->requestCompletionsIfAvailable();
        }
    };
    if (!ruler) {
        return;
    }
    ruler->onToggleBreakpoint = [self](int line) {
        if (!self || !self->m_loadedURL || !self->m_workspace) {
            return;
        }
        self->m_workspace->marks().toggleBreakpoint(*self->m_loadedURL, line);
        self->refreshWorkspaceDecorations();
        self->highlightMatchingDelimiters();
    };
    ruler->onSetBreakpointCondition = [self](int line, std::optional<QString> condition) {
        if (!self || !self->m_loadedURL || !self->m_workspace) {
            return;
        }
        self->m_workspace->marks().updateBreakpointCondition(*self->m_loadedURL, line, condition);
        self->refreshWorkspaceDecorations();
        self->highlightMatchingDelimiters();
    };
    ruler->onRunTest = [self](const QString& nodeID) {
        if (self && self->m_workspace) {
            self->m_workspace->activity().runSingleTest(nodeID);
        }
    };
    ruler->onToggleFold = [self](int line) {
        if (self) {
            self->toggleFold(line);
        }
    };
}

// ---- Documents ---------------------------------------------------------------

void CorvelNativeTextEditorCoordinator::switchTo(const std::optional<QUrl>& url)
{
    // The generations move on with the file, so a request that noted an earlier number can be told
    // from one made for the file now shown.
    setCompletionGeneration(completionGeneration() + 1);
    setLanguageFeatureGeneration(languageFeatureGeneration() + 1);
    // The two saves must precede the change of m_loadedURL. After it they would store the old
    // file's selections and folds under the new file's name.
    saveDocumentViewState();
    saveFoldState();
    m_loadedURL = standardized(url);
    // Folds come back as keys only. They hide nothing until regions are computed for the new text
    // and applyFoldRegions matches the two.
    m_foldedRegionKeys = m_loadedURL ? foldKeys(*m_loadedURL) : QSet<QString>();
    if (m_textView) {
        m_textView->setLanguage(m_loadedURL ? CorvelNativeLanguage::detect(*m_loadedURL)
                                            : CorvelNativeLanguage(CorvelNativeLanguage::plainText));
    }
}

void CorvelNativeTextEditorCoordinator::showDocument(const std::optional<QUrl>& url)
{
    // An unchanged file is left alone and not read again, so repeated updates do not replace
    // unsaved edits with the text on disk.
    if (standardized(url) == m_loadedURL) {
        return;
    }
    switchTo(url);
    if (m_textView) {
        // The words were gathered for the previous file and must not be offered in this one.
        m_textView->setLanguageCompletionWords({});
    }
    load(std::nullopt, 1);
}

void CorvelNativeTextEditorCoordinator::revealLocation(const QUrl& url, qint64 line, qint64 column)
{
    // For the file on show, only the position moves and the text is not reloaded. A paged file
    // fetches the page that holds the line, and the column is not used there.
    if (standardized(url) == m_loadedURL) {
        if (m_largeDocument) {
            runLargeFilePageOperation([line](const CorvelLargeFileDocument& document) {
                return largeFilePage(line, document).map(
                    [](CorvelLargeFileDocument::Page page) { return std::optional(std::move(page)); });
            });
        } else {
            goToLine(line, column);
        }
        return;
    }
    switchTo(url);
    load(line, column);
}

void CorvelNativeTextEditorCoordinator::setEditable(bool editable)
{
    if (m_textView) {
        m_textView->setReadOnly(!editable);
    }
}

void CorvelNativeTextEditorCoordinator::showFailedLoad(const CorvelError& error, const QUrl& url)
{
    clearText();
    if (m_workspace) {
        m_workspace->reportDocumentLoadFailure(error, url);
    }
}

void CorvelNativeTextEditorCoordinator::clearText()
{
    // The view must not keep the previous file's text under the new name:
    // typing into it and saving would write that text over this file.
    m_isLoading = true;
    // m_isLoading is raised around the replacement because it changes the document's contents and
    // so reaches textDidChange like an edit would.
    m_textView->loadText(QString());
    // The filter's hidden ranges are offsets into the text just removed, so they go with it.
    m_foldGlyphFilter.reset(m_textView->document());
    m_isLoading = false;
    // While this is set, insertText refuses to work; a successful load clears it.
    m_showingFailedLoad = true;
    setEditable(false);
    // Fold results still being computed for the old text carry the old revision and are dropped on
    // arrival. m_foldedRegionKeys is left as it is, so clearing the view does not itself forget
    // the folds.
    ++m_documentRevision;
    m_foldRegions.clear();
    if (m_ruler) {
        m_ruler->setFoldStartLines({});
        m_ruler->setFoldedLines({});
        m_ruler->recomputeLineStarts();
    }
}

void CorvelNativeTextEditorCoordinator::load(std::optional<qint64> line, qint64 column)
{
    if (!m_textView) {
        return;
    }
    // The inner test skips the clearing when the view is already empty from an earlier one, which
    // avoids needless document changes and revisions.
    if (!m_loadedURL) {
        // No text document (nothing selected, or an image): nothing to show or edit.
        if (!m_showingFailedLoad || !m_textView->toPlainText().isEmpty()) {
            clearText();
        }
        return;
    }
    const QUrl url = *m_loadedURL;
    // All paging state is dropped before the kind of file is known, so nothing of an earlier paged
    // file carries over to an ordinary one. The new generation sets later page work apart from
    // work begun for the previous load.
    ++m_largeLoadGeneration;
    m_largeDocument.reset();
    m_largePage.reset();
    m_largeIndexing.reset();
    m_largePageReadOnly = false;
    if (m_ruler) {
        m_ruler->setLineNumbersKnown(true);  // a large file's end may have been shown unnumbered
    }
    if (m_workspace && m_workspace->documentKind(url) == CorvelDocumentKind::largeText) {
        startPagedLoad(url, line);
        return;
    }
    if (m_ruler) {
        // An ordinary file is shown whole, so its numbering starts at the first line; a page shown
        // before may have left another offset.
        m_ruler->setLineNumberOffset(0);
    }
    if (m_workspace) {
        m_workspace->updateDocuments([](CorvelWorkspaceDocumentsState& documents) { documents.largeFilePageInfo.reset(); });
    }

    // Only a regular file is read: a FIFO or a device would hang the window.
    // One that has grown past the large-file size since the workspace looked
    // at it is examined again and paged, never read whole here.
    const auto bytes =
        CorvelRegularFile::contents(url.toLocalFile(), CorvelNativeWorkspaceModel::largeFileThreshold);
    // Paging needs the workspace to confirm the new kind. Without a workspace, or if the file is
    // no longer classed as large, control falls through to the failure below.
    if (!bytes && bytes.error().refusal == CorvelRegularFile::Refusal::tooLarge && m_workspace &&
        m_workspace->reclassifyDocument(url) == CorvelDocumentKind::largeText) {
        startPagedLoad(url, line);
        return;
    }
    if (!bytes) {
        m_isLoading = false;
        showFailedLoad(bytes.error().error, url);
        return;
    }
    // UTF-8 is the fallback when no encoding is determined from the bytes. If decoding then fails,
    // the load fails and the view stays empty and read-only.
    const CorvelTextEncoding encoding = stringEncoding(*bytes).value_or(CorvelTextEncoding(QByteArrayLiteral("UTF-8")));
    const std::optional<QString> decoded = encoding.decode(*bytes);
    if (!decoded) {
        m_isLoading = false;
        showFailedLoad(CorvelLargeFileDocumentError(CorvelLargeFileDocumentError::Kind::inapplicableStringEncoding,
                                                    url.toLocalFile())
                           .toCorvelError(),
                       url);
        return;
    }

    m_isLoading = true;
    // A file of ordinary size keeps its font's ligatures and kerning.
    m_textView->setPlainShaping(false);
    m_textView->loadText(*decoded);
    m_foldGlyphFilter.reset(m_textView->document());
    if (m_textColor.isValid()) {
        m_textView->applyFont(m_textView->font(), m_textColor);
    }
    m_showingFailedLoad = false;
    // Needed because an earlier clearText may have left the view read-only.
    setEditable(true);

    const CorvelNativeDocumentViewState* stored = nullptr;
    if (m_workspace) {
        const auto& states = m_workspace->nativeDocumentViewStates();
        if (const auto found = states.constFind(url); found != states.cend()) {
            stored = &*found;
        }
    }
    // A requested line takes precedence over the stored selections, and below over the stored
    // scroll position too.
    if (!line && stored && !stored->selections.isEmpty()) {
        QList<CorvelTextRange> ranges;
        for (const auto& [location, length] : stored->selections) {
            ranges.append({int(location), int(length)});
        }
        m_textView->applySelectionRanges(ranges);
    } else {
        m_textView->setSelectedRange({0, 0});
    }
    // Without this, undo could step back past the load and bring the previous text into this file.
    m_textView->document()->clearUndoRedoStacks();
    m_isLoading = false;
    ++m_documentRevision;

    if (m_workspace) {
        // Runs after the text is in place, so text() returns this file's content. If the workspace
        // keeps that string as the saved text, the first dirty check can use the comparison made
        // with it.
        m_workspace->editorDidLoadDocument(text(), url);
    }
    if (m_ruler) {
        m_ruler->recomputeLineStarts();
    }
    scheduleHighlighting(true, true);
    scheduleFolding(true);
    publishCaretStatus();

    if (line) {
        goToLine(*line, column);
    } else if (stored) {
        const QPointF origin = stored->visibleOrigin;
        const QPointer<CorvelNativeTextEditorCoordinator> self(this);
        // After layout, and only while the same file is shown.
        QMetaObject::invokeMethod(
            this,
            [self, url, origin] {
                // The call is queued, so another file may have been shown in the meantime; its
                // scroll position must not be overwritten by this one's.
                if (!self || !self->m_textView || self->m_loadedURL != url) {
                    return;
                }
                self->m_textView->horizontalScrollBar()->setValue(int(origin.x()));
                self->m_textView->verticalScrollBar()->setValue(int(origin.y()));
                if (self->m_ruler) {
                    self->m_ruler->update();
                }
            },
            Qt::QueuedConnection);
    }
}

void CorvelNativeTextEditorCoordinator::saveFoldState()
{
    if (m_loadedURL && m_workspace) {
        // An empty set is stored as well, so opening the last fold is remembered.
        m_workspace->nativeFoldKeysByFile().insert(*m_loadedURL, m_foldedRegionKeys);
    }
}

QSet<QString> CorvelNativeTextEditorCoordinator::foldKeys(const QUrl& url) const
{
    return m_workspace ? m_workspace->nativeFoldKeysByFile().value(standardized(url)) : QSet<QString>();
}

void CorvelNativeTextEditorCoordinator::goToLine(qint64 line, qint64 column)
{
    if (!m_textView) {
        return;
    }
    const int n = m_textView->textLength();
    int p = 0;
    for (qint64 i = 1; i < line; ++i) {
        if (p >= n) {
            break;
        }
        p = m_textView->lineRange(p).end();
    }
    const int m = m_textView->lineRange(std::min(p, n)).length;
    const int k = column - 1 <= 0 ? 0 : int(std::min<qint64>(column - 1, std::max(m - 1, 0)));
    m_textView->setSelectedRange({std::min(n, p + k), 0});
    m_textView->centerCursor();
    m_textView->setFocus();
}

void CorvelNativeTextEditorCoordinator::scheduleHighlighting(bool immediately, bool includeDecorations)
{
    // A pending pass is cancelled first, so repeated delayed calls keep pushing the highlighting
    // back until the edits pause, and an immediate call is not followed by an older delayed one.
    m_highlightTimer.stop();
    m_highlightIncludesDecorations = includeDecorations;
    if (immediately) {
        applyHighlighting(includeDecorations);
    } else {
        m_highlightPending = true;
        m_highlightTimer.start();
    }
}

std::pair<int, int> CorvelNativeTextEditorCoordinator::caretLineAndColumn() const
{
    if (!m_textView) {
        return {0, 0};
    }
    const QString string = m_textView->string();
    const int caret = std::min<int>(m_textView->selectedRange().location, string.size());
    const QStringView prefix = QStringView(string).left(caret);
    const int line = int(prefix.count(u'\n'));
    const int lastBreak = int(prefix.lastIndexOf(u'\n'));
    return {line, lastBreak < 0 ? caret : caret - lastBreak - 1};
}

// ---- Folding -----------------------------------------------------------------

const CorvelNativeFoldIndex& CorvelNativeTextEditorCoordinator::currentFoldIndex()
{
    const QTextDocument& document = *m_textView->document();
    // Besides the stale flag, a changed language or a fact count that differs from the number of
    // blocks forces a rebuild, as the regions rely on one set of facts per line. Plain text is
    // exempt from the count test. The caller must make sure there is a view.
    if (!m_foldIndexCurrent || m_foldIndex.language() != m_textView->language() ||
        (m_foldIndex.language() != CorvelNativeLanguage::plainText &&
         m_foldIndex.facts().size() != std::size_t(document.blockCount()))) {
        m_foldIndex.reset(m_textView->language(), document);
        m_foldIndexCurrent = true;
    }
    return m_foldIndex;
}

// Short texts are folded within this call, whatever `immediately` says. Long ones go through the
// timer and a worker thread, and there the flag only chooses between no delay and foldDelayMs.
void CorvelNativeTextEditorCoordinator::scheduleFolding(bool immediately)
{
    if (!m_textView) {
        return;
    }
    m_foldTimer.stop();
    m_foldWork = {};
    // The new number makes any result still on its way from a worker outdated, while stopping the
    // timer covers work that has not started.
    const int generation = ++m_foldGeneration;
    const int revision = m_documentRevision;
    const CorvelNativeFoldIndex& index = currentFoldIndex();
    const CorvelNativeLanguage language = index.language();
    const bool longText = m_textView->textLength() > longTextLength;
    if (index.needsWholeText()) {
        // A line break inside a line: only the whole text gives its lines.
        QString text = m_textView->string();
        if (!longText) {
            applyFoldRegions(CorvelNativeFolding::regions(language, text));
            return;
        }
        m_foldWork = [this, language, text = std::move(text), generation, revision]() {
            computeFoldsInBackground([language, text] { return CorvelNativeFolding::regions(language, text); },
                                     generation, revision);
        };
    } else if (!longText) {
        // The edits kept the facts of each line: the regions are one walk over them.
        applyFoldRegions(index.regions());
        return;
    } else {
        m_foldWork = [this, generation, revision]() {
            // A snapshot of the facts as the timer finds them; the walk runs on a worker.
            const CorvelNativeLanguage language = currentFoldIndex().language();
            // Copied into the last snapshot's storage once no worker holds it: no fresh pages to touch.
            if (!m_foldSnapshot || m_foldSnapshot.use_count() > 1) {
                m_foldSnapshot = std::make_shared<std::vector<CorvelNativeFolding::LineFacts>>();
            }
            *m_foldSnapshot = m_foldIndex.facts();
            // The worker holds this second reference for as long as it reads. The use count then
            // stays above 1, so a later run allocates new storage and does not write into facts
            // being read.
            std::shared_ptr<const std::vector<CorvelNativeFolding::LineFacts>> facts = m_foldSnapshot;
            computeFoldsInBackground([language, facts = std::move(facts)] {
                return CorvelNativeFolding::regions(language, *facts);
            }, generation, revision);
        };
    }
    m_foldTimer.start(immediately ? 0 : foldDelayMs);
}

// `work` runs on another thread, so it must own its data and touch neither the view nor this
// object. The result is applied after the co_await, back in the coroutine.
QCoro::Task<> CorvelNativeTextEditorCoordinator::computeFoldsInBackground(
    std::function<QList<CorvelNativeFoldRegion>()> work, int generation, int revision)
{
    const QPointer<CorvelNativeTextEditorCoordinator> self(this);
    QFuture<QList<CorvelNativeFoldRegion>> computing = QtConcurrent::run(std::move(work));
    const QList<CorvelNativeFoldRegion> regions = co_await computing;
    // The guarded pointer is tested first because the object may have been destroyed during the
    // wait. The generation rejects results overtaken by a newer schedule, and the revision those
    // computed from text that has since changed.
    if (self && m_foldGeneration == generation && m_documentRevision == revision) {
        applyFoldRegions(regions);
    }
}

namespace {

// The regions the keys name; a key that names none folds nothing.
QSet<CorvelNativeFoldRegion> regionsOfKeys(const QSet<QString>& keys)
{
    QSet<CorvelNativeFoldRegion> regions;
    for (const QString& key : keys) {
        if (const auto region = CorvelNativeFoldRegion::fromKey(key)) {
            regions.insert(*region);
        }
    }
    return regions;
}

}  // namespace

// Takes a fresh list of regions and keeps only the fold keys that still name one. A fold whose
// region has vanished is dropped from the current set, so it stays open if the region reappears;
// the workspace's copy changes at the next saveFoldState.
void CorvelNativeTextEditorCoordinator::applyFoldRegions(const QList<CorvelNativeFoldRegion>& regions)
{
    m_foldRegions = regions;
    // Folds are few and regions many: the regions are looked up, not their keys made.
    const QSet<CorvelNativeFoldRegion> folded = regionsOfKeys(m_foldedRegionKeys);
    QSet<QString> kept;
    QSet<int> starts;
    starts.reserve(regions.size());
    for (const CorvelNativeFoldRegion& region : regions) {
        starts.insert(region.startLine);
        if (folded.contains(region)) {
            kept.insert(region.key());
        }
    }
    m_foldedRegionKeys = kept;
    if (m_ruler) {
        m_ruler->setFoldStartLines(starts);
    }
    applyFoldPresentation();
}

void CorvelNativeTextEditorCoordinator::applyFoldPresentation()
{
    if (!m_textView) {
        return;
    }
    QList<CorvelTextRange> hidden;
    QSet<int> folded;
    if (!m_foldedRegionKeys.isEmpty()) {
        const QSet<CorvelNativeFoldRegion> foldedRegions = regionsOfKeys(m_foldedRegionKeys);
        for (const CorvelNativeFoldRegion& region : std::as_const(m_foldRegions)) {
            if (foldedRegions.contains(region)) {
                hidden.append(region.hiddenCharacterRange);
                folded.insert(region.startLine);
            }
        }
    }
    // The filter and the gutter invalidate what changed; a pass that changed
    // nothing (typing inside a line moves no fold) repaints nothing.
    const bool changed =
        hidden != m_foldGlyphFilter.hiddenCharacterRanges() || (m_ruler && m_ruler->foldedLines() != folded);
    // `changed` is worked out before this call because the setters overwrite the very values it
    // compares. They run in any case; only the repaints depend on it.
    m_foldGlyphFilter.setHiddenCharacterRanges(hidden, m_textView->document());
    if (m_ruler) {
        m_ruler->setFoldedLines(folded);
    }
    if (changed) {
        if (m_ruler) {
            m_ruler->update();
        }
        m_textView->viewport()->update();
    }
}

void CorvelNativeTextEditorCoordinator::toggleFold(int line)
{
    const CorvelNativeFoldRegion* innermost = nullptr;
    for (const CorvelNativeFoldRegion& region : std::as_const(m_foldRegions)) {
        const bool candidate = region.startLine == line || (region.startLine < line && region.endLine >= line);
        if (candidate &&
            (!innermost || region.endLine - region.startLine < innermost->endLine - innermost->startLine)) {
            innermost = &region;
        }
    }
    if (!innermost) {
        return;
    }
    const QString key = innermost->key();
    // remove() reports whether the key was there: if so the region is now open, if not it is added
    // and becomes folded.
    if (!m_foldedRegionKeys.remove(key)) {
        m_foldedRegionKeys.insert(key);
    }
    saveFoldState();
    applyFoldPresentation();
}
