// The workspace's marks over the text and in the gutter (diagnostics,
// breakpoints, the debugger's line, coverage, runnable tests), bracket
// matching, the highlight pass, and what every edit and caret move sets off.
#include "CorvelNativeTextEditorCoordinator.h"

#include "CorvelFileDiagnostics.h"

#include <QDir>
#include <QTextBlock>

#include "CorvelDocumentDirtyTracker.h"
#include "CorvelExecutionActivity.h"
#include "CorvelLayoutAttributes.h"
#include "CorvelLineNumberRulerView.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeRunnableTests.h"
#include "CorvelNativeSyntaxHighlighter.h"
#include "CorvelMarksController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelSystemColors.h"

namespace {

using Kind = CorvelLayoutAttributes::Kind;

// Gathers the workspace's marks for the shown file, paints them over the text and into the gutter,
// tints matching brackets, and reacts to edits and caret moves. refreshWorkspaceDecorations builds
// a DecorationState and applyWorkspaceDecorations paints it only when it differs from the last
// one. An edit brings the indexes, comparisons and revision up to date before it tells the
// workspace and schedules highlighting and folding. The debug line and the bracket tint share the
// background layer, so each of the two painting methods has to allow for the other's marks.
QUrl standardized(const QUrl& url)
{
    return CorvelDocumentDirtyTracker::standardized(url);
}

// Line n (1-based) with its terminator; none when the text has fewer lines.
std::optional<CorvelTextRange> lineRange(const QTextDocument* document, int textLength, qint64 line)
{
    if (line < 1 || line > document->blockCount()) {
        return std::nullopt;
    }
    const QTextBlock block = document->findBlockByNumber(int(line - 1));
    // A block's length counts a terminator even for the last line, where no character stands for
    // it. In "ab\ncd" the second block starts at 3 with length 3, and the cut at the text length 5
    // turns the end 6 into 5.
    return CorvelTextRange::fromBounds(block.position(), std::min(block.position() + block.length(), textLength));
}

// The path of `file` inside `folder`, compared component by component so
// that "/p/proj" is no folder of "/p/project2/t.py"; none outside it.
std::optional<QString> pathInside(const QString& file, const QString& folder)
{
    const QStringList fileParts = QDir::cleanPath(file).split(u'/', Qt::SkipEmptyParts);
    const QStringList folderParts = QDir::cleanPath(folder).split(u'/', Qt::SkipEmptyParts);
    // A path with no more parts than the folder cannot lie inside it, and the folder itself does
    // not count either. This also keeps the loop below within fileParts.
    if (fileParts.size() <= folderParts.size()) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < folderParts.size(); ++i) {
        if (fileParts.at(i) != folderParts.at(i)) {
            return std::nullopt;
        }
    }
    return fileParts.mid(folderParts.size()).join(u'/');
}

}  // namespace

// Case is ignored, and any word other than the two tested, an empty one included, becomes
// information.
CorvelProjectDiagnosticSeverity CorvelNativeTextEditorCoordinator::severity(const QString& text)
{
    const QString lowered = text.toLower();
    if (lowered == QLatin1String("error")) {
        return CorvelProjectDiagnosticSeverity::error;
    }
    if (lowered == QLatin1String("warning")) {
        return CorvelProjectDiagnosticSeverity::warning;
    }
    return CorvelProjectDiagnosticSeverity::information;
}

QList<CorvelProjectDiagnostic> CorvelNativeTextEditorCoordinator::fileDiagnostics(
    const QList<CorvelProjectDiagnostic>& diagnostics, const QUrl& fileURL, const QUrl& projectURL)
{
    return CorvelFileDiagnostics::of(diagnostics, fileURL, projectURL);
}

bool CorvelNativeTextEditorCoordinator::mayHaveRunnableTests(const QUrl& fileURL)
{
    return QFileInfo(standardized(fileURL).toLocalFile()).suffix().toLower() == QLatin1String("py");
}

// For the project "/p/proj" the file "/p/proj/tests/test_a.py" gives "tests/test_a.py"; a file
// outside the project gives just "test_a.py".
QString CorvelNativeTextEditorCoordinator::testModulePath(const QUrl& fileURL, const QUrl& projectURL)
{
    const QString filePath = standardized(fileURL).toLocalFile();
    return pathInside(filePath, standardized(projectURL).toLocalFile()).value_or(QFileInfo(filePath).fileName());
}

QHash<int, QString> CorvelNativeTextEditorCoordinator::runnableTests(const QString& text, const QUrl& fileURL,
                                                                     const QUrl& projectURL)
{
    if (!mayHaveRunnableTests(fileURL)) {
        return {};
    }
    std::vector<CorvelNativeRunnableTests::LineFacts> facts;
    // Empty lines get their facts too, so that the index in the list stays the line's index: "a\n"
    // makes two entries.
    for (const QStringView line : QStringView(text).split(u'\n')) {
        facts.push_back(CorvelNativeRunnableTests::lineFacts(line));
    }
    return CorvelNativeRunnableTests::tests(facts, testModulePath(fileURL, projectURL));
}

bool CorvelNativeTextEditorCoordinator::runnableTestsAreCurrent() const
{
    // An unset revision or URL equals no real value, so before the first reading this is false.
    // The URL is compared as well, so tests cached for one file are not taken for another's.
    return m_loadedURL && m_runnableTestsRevision == m_documentRevision && m_runnableTestsURL == m_loadedURL;
}

// Needs a text view; the caller checks for it.
const CorvelNativeRunnableTestIndex& CorvelNativeTextEditorCoordinator::currentRunnableTestIndex()
{
    const QTextDocument& document = *m_textView->document();
    // The index holds one entry per block. A count that differs from the document's shows that it
    // no longer fits, even if the flag says it is current.
    if (!m_runnableTestIndexCurrent || m_runnableTestIndex.facts().size() != std::size_t(document.blockCount())) {
        m_runnableTestIndex.reset(document);
        m_runnableTestIndexCurrent = true;
    }
    return m_runnableTestIndex;
}

// Breakpoints are stored by their path relative to the project, so the URL is turned into that
// form once before the comparison. The workspace must not be null here.
QSet<int> CorvelNativeTextEditorCoordinator::breakpointLines(const QUrl& url) const
{
    QSet<int> lines;
    const QString path = m_workspace->relativePath(url);
    for (const CorvelBookmark& breakpoint : m_workspace->marks().breakpoints()) {
        if (breakpoint.relativePath == path) {
            lines.insert(int(breakpoint.line));
        }
    }
    return lines;
}

void CorvelNativeTextEditorCoordinator::refreshWorkspaceDecorations()
{
    if (!m_textView || !m_loadedURL || !m_workspace) {
        return;
    }
    const QUrl url = *m_loadedURL;
    DecorationState state;
    state.documentRevision = m_documentRevision;
    state.fileURL = url;
    // A paged large file is never analysed and has no marks of its own; the
    // ones of the file shown before must not stay in its gutter.
    if (m_largeDocument || m_workspace->documentKind(url) == CorvelDocumentKind::largeText) {
        // Only the revision and the URL are filled in, so applying this state clears the marks and
        // sets none.
        applyWorkspaceDecorations(state);
        return;
    }
    state.diagnostics =
        fileDiagnostics(m_workspace->diagnostics().diagnostics, url, m_workspace->projectURL());
    for (const CorvelProjectDiagnostic& diagnostic : std::as_const(state.diagnostics)) {
        const auto lineSeverity = severity(diagnostic.severity);
        const auto found = state.diagnosticLines.constFind(int(diagnostic.line));
        if (found == state.diagnosticLines.cend() || *found < lineSeverity) {
            state.diagnosticLines.insert(int(diagnostic.line), lineSeverity);
        }
    }
    if (const auto& location = m_workspace->activity().debugLocation(); location && standardized(location->url) == url) {
        state.debugLine = int(location->line);
    }
    state.coverage = m_workspace->activity().coverageLineData(url);
    // A breakpoint or diagnostic change alone leaves the revision as it was and reuses the cached
    // tests.
    if (!runnableTestsAreCurrent()) {
        // Only a Python file's text is read.
        // Only a Python file's lines are read, and those an edit touched since.
        m_cachedRunnableTests = mayHaveRunnableTests(url)
                                    ? CorvelNativeRunnableTests::tests(currentRunnableTestIndex().facts(),
                                                                       testModulePath(url, m_workspace->projectURL()))
                                    : QHash<int, QString>();
        m_runnableTestsRevision = m_documentRevision;
        m_runnableTestsURL = url;
    }
    state.runnableTests = m_cachedRunnableTests;
    state.breakpointLines = breakpointLines(url);
    const QMap<qint64, QString> conditions = m_workspace->marks().breakpointConditions(url);
    for (auto it = conditions.cbegin(); it != conditions.cend(); ++it) {
        state.breakpointConditions.insert(int(it.key()), it.value());
    }
    applyWorkspaceDecorations(state);
}

void CorvelNativeTextEditorCoordinator::applyWorkspaceDecorations(const DecorationState& state)
{
    // The state includes the document revision, so after an edit the marks are laid again even
    // when the workspace's data did not change.
    if (m_decorationState == state) {
        return;
    }
    m_decorationState = state;

    CorvelLayoutAttributes* layout = m_textView->layoutAttributes();
    const QTextDocument* document = m_textView->document();
    const int length = m_textView->textLength();
    layout->beginUpdate();
    // Only underlines and backgrounds are cleared; the syntax colours are foregrounds and stay.
    layout->remove(Kind::underline, {0, length});
    layout->remove(Kind::background, {0, length});
    for (const CorvelProjectDiagnostic& diagnostic : std::as_const(state.diagnostics)) {
        const auto line = lineRange(document, length, diagnostic.line);
        // A last line without any characters has nothing to underline. An empty line further up
        // still has its line break and can be marked.
        if (!line || line->isEmpty()) {
            continue;
        }
        // Columns count from 1 and are kept inside the line. For a line at 10 with 5 units, column
        // 3 gives 12, column 0 gives 10 and column 40 gives 14.
        const int location = std::min(line->location + int(std::max<qint64>(diagnostic.column - 1, 0)), line->end() - 1);
        const auto name = [&] {
            switch (severity(diagnostic.severity)) {
            case CorvelProjectDiagnosticSeverity::error:
                return CorvelSystemColors::Name::red;
            case CorvelProjectDiagnosticSeverity::warning:
                return CorvelSystemColors::Name::orange;
            case CorvelProjectDiagnosticSeverity::information:
                break;
            }
            return CorvelSystemColors::Name::blue;
        }();
        layout->add(Kind::underline, CorvelSystemColors::color(name), {location, 1});
    }
    if (state.debugLine) {
        if (const auto line = lineRange(document, length, *state.debugLine); line && !line->isEmpty()) {
            QColor yellow = CorvelSystemColors::color(CorvelSystemColors::Name::yellow);
            yellow.setAlphaF(0.14f);
            layout->add(Kind::background, yellow, *line);
        }
    }
    layout->endUpdate();
    // The bracket tint is a background too: the pass that follows paints it again.
    m_delimiterRanges.clear();

    if (m_ruler) {
        m_ruler->setBreakpointLines(state.breakpointLines);
        m_ruler->setBreakpointConditions(state.breakpointConditions);
        m_ruler->setDiagnosticLines(state.diagnosticLines);
        m_ruler->setDebugLine(state.debugLine);
        const auto lines = [](const QSet<qint64>& values) {
            QSet<int> result;
            for (const qint64 value : values) {
                result.insert(int(value));
            }
            return result;
        };
        m_ruler->setCoveredLines(lines(state.coverage.covered));
        m_ruler->setUncoveredLines(lines(state.coverage.uncovered));
        m_ruler->setPartiallyCoveredLines(lines(state.coverage.partial));
        m_ruler->setRunnableTests(state.runnableTests);
    }
}

// Removes its earlier tints, then looks for a bracket at the caret and scans for its partner. The
// scan compares characters only, without regard to syntax, and goes as far as the text's end or
// start when there is no partner.
void CorvelNativeTextEditorCoordinator::highlightMatchingDelimiters()
{
    if (!m_textView) {
        return;
    }
    CorvelLayoutAttributes* layout = m_textView->layoutAttributes();
    const int length = m_textView->textLength();
    layout->beginUpdate();
    for (const CorvelTextRange& range : std::as_const(m_delimiterRanges)) {
        // Ranges noted before a deletion can reach past the new end of the text and are then left
        // out.
        if (range.end() <= length) {
            layout->remove(Kind::background, range);
        }
    }
    m_delimiterRanges.clear();
    // A debugger line under a removed tint comes back with the next decoration pass;
    // repaint it now so the two never fight over one character.
    if (m_decorationState && m_decorationState->debugLine) {
        if (const auto line = lineRange(m_textView->document(), length, *m_decorationState->debugLine);
            line && !line->isEmpty()) {
            QColor yellow = CorvelSystemColors::color(CorvelSystemColors::Name::yellow);
            yellow.setAlphaF(0.14f);
            layout->add(Kind::background, yellow, *line);
        }
    }

    // With a selection, its start serves as the caret.
    const int caret = std::min(m_textView->selectedRange().location, length);
    static const QHash<QChar, QChar> openers{{u'(', u')'}, {u'[', u']'}, {u'{', u'}'}};
    static const QHash<QChar, QChar> closers{{u')', u'('}, {u']', u'['}, {u'}', u'{'}};
    std::optional<int> position;
    // The character after the caret is tried before the one in front of it. In "f(x)" with the
    // caret at 4, position 4 is past the text, so the bracket at 3 is taken.
    for (const int candidate : {caret, caret - 1}) {
        if (candidate >= 0 && candidate < length) {
            const QChar c = m_textView->characterAt(candidate);
            if (openers.contains(c) || closers.contains(c)) {
                position = candidate;
                break;
            }
        }
    }
    if (position) {
        const int p = *position;
        const QTextDocument* document = m_textView->document();
        const QChar bracket = m_textView->characterAt(p);
        std::optional<int> match;
        // The bracket itself counts as 1. In "(a(b))" scanned from 0, the depth goes to 2 at
        // position 2, back to 1 at 4 and to 0 at 5, which is the match. Only brackets of the same
        // kind are counted, so "(" finds its ")" in "([)]" too.
        int depth = 1;
        if (const auto partner = openers.constFind(bracket); partner != openers.cend()) {
            for (int i = p + 1; i < length; ++i) {
                const QChar c = document->characterAt(i);
                depth += c == bracket ? 1 : c == *partner ? -1 : 0;
                if (depth == 0) {
                    match = i;
                    break;
                }
            }
        } else {
            const QChar opening = closers.value(bracket);
            // Going backwards the roles are swapped: another closing bracket raises the depth and
            // an opening one lowers it.
            for (int i = p - 1; i >= 0; --i) {
                const QChar c = document->characterAt(i);
                depth += c == bracket ? 1 : c == opening ? -1 : 0;
                if (depth == 0) {
                    match = i;
                    break;
                }
            }
        }
        if (match) {
            QColor tint = m_colors.numberColor;
            tint.setAlphaF(0.24f);
            for (const int at : {p, *match}) {
                layout->add(Kind::background, tint, {at, 1});
                m_delimiterRanges.append({at, 1});
            }
        } else {
            // A bracket without a partner is tinted red and recorded like a pair, so the next call
            // takes the tint away again.
            QColor red = CorvelSystemColors::color(CorvelSystemColors::Name::red);
            red.setAlphaF(0.28f);
            layout->add(Kind::background, red, {p, 1});
            m_delimiterRanges.append({p, 1});
        }
    }
    layout->endUpdate();
}

void CorvelNativeTextEditorCoordinator::textDidChange(int position, int removed, int added)
{
    if (m_isLoading) {
        // The text is being replaced whole: what was known of it is void.
        m_savedComparison.reset();
        m_handedOutComparison.reset();
        m_foldIndexCurrent = false;
        m_runnableTestIndexCurrent = false;
        m_highlighted.reset();
        // A load ends here: this method neither raises the revision nor reports an edit to the
        // workspace for it.
        return;
    }
    // An index that missed an edit cannot be patched, so it stays marked as stale until
    // currentRunnableTestIndex reads the text again.
    if (m_runnableTestIndexCurrent && m_textView && !m_largeDocument) {
        m_runnableTestIndex.update(*m_textView->document(), position, added);
    } else {
        m_runnableTestIndexCurrent = false;
    }
    // Raised before the workspace is told, because the workspace is handed this editor and can ask
    // it for bufferRevision.
    ++m_documentRevision;
    if (m_highlighted && m_textView) {
        // The layout keeps the colours of the lines an edit did not touch
        // (and of the touched one before the edit): those lines count as edited whole.
        const QTextDocument* document = m_textView->document();
        const int length = m_textView->textLength();
        const QTextBlock first = document->findBlock(position);
        const QTextBlock last = document->findBlock(std::min(position + added, length));
        const int start = first.isValid() ? std::min(first.position(), position) : position;
        const int end = std::min(std::max(last.isValid() ? last.position() + last.length() : 0, position + added), length);
        // The edit is widened to whole lines, and the old length is worked out from the new one.
        // Typing "x" at 4 in "ab\ncd\nef" gives start 3 and end 7, so 1 + 0 + 2 = 3 old units
        // ("cd\n") became 4 new ones ("cxd\n").
        m_highlighted->recordEdit(start, (position - start) + removed + std::max(end - position - added, 0), end - start);
    }
    // An index built for another language cannot be carried on by an update and has to be read
    // anew.
    if (m_largeDocument || !m_textView || m_foldIndex.language() != m_textView->language()) {
        m_foldIndexCurrent = false;
    } else if (m_foldIndexCurrent) {
        m_foldIndex.update(*m_textView->document(), position, removed, added);
    }
    // Both comparisons must see each edit, at its exact position, and before the workspace is
    // told: isCanonicallyEqual answers from these records.
    for (auto* saved : {&m_savedComparison, &m_handedOutComparison}) {
        if (*saved) {
            (*saved)->comparison.recordEdit(position, removed, added);
        }
    }
    if (m_workspace && m_loadedURL) {
        if (m_largeDocument) {
            // The view holds just one page of a large file, so no editor is passed that could be
            // asked for the whole text.
            m_workspace->editorContentDidChange(std::nullopt, m_loadedURL);
        } else {
            m_workspace->editorContentDidChange(*this, m_loadedURL);
        }
    }
    if (m_ruler) {
        m_ruler->recomputeLineStarts();
    }
    // Not immediate, so quick typing does not run a pass for each key. Folding is left out for a
    // paged file.
    scheduleHighlighting(false, true);
    if (!m_largeDocument) {
        scheduleFolding(false);
    }
    publishCaretStatus();
}

void CorvelNativeTextEditorCoordinator::selectionDidChange()
{
    // While a text is being replaced, the caret positions are passing ones and are not reported.
    if (m_isLoading) {
        return;
    }
    publishCaretStatus();
    highlightMatchingDelimiters();
}

void CorvelNativeTextEditorCoordinator::publishCaretStatus()
{
    if (!m_textView || !m_workspace) {
        return;
    }
    const QTextDocument* document = m_textView->document();
    const int caret = std::min(m_textView->selectedRange().location, m_textView->textLength());
    const QTextBlock block = document->findBlock(caret);
    QelACEEditorStatus status;
    status.line = (m_largeDocument && m_largePage ? m_largePage->startLine : 1) + block.blockNumber();
    // The column counts UTF-16 units from 1, so a character outside the basic plane takes two.
    status.column = caret - block.position() + 1;
    status.lineEnding = m_textView->lineEnding().statusName();
    status.usesSpaces = true;
    status.tabSize = 4;
    // The toggleFold command reads its line from this status, so it has to be published after
    // edits as well as after caret moves.
    m_workspace->updateEditor([&](CorvelWorkspaceEditorState& editor) { editor.editorStatus = status; });
}
