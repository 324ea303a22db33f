#include "CorvelNativeCodeTextView.h"

#include "CorvelCompletionRowDelegate.h"
#include "CorvelCompletionScrollBarStyle.h"

#include "CorvelWindowKeys.h"

#include <QAbstractTextDocumentLayout>
#include <QAbstractItemView>
#include <QAbstractUndoItem>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <QTimer>

#include "CorvelLayoutAttributes.h"
#include "CorvelNativeLineCommands.h"
#include "CorvelNativeText.h"

// Restores a selection list when the grouped edit it belongs to is undone
// (the item stands first in the edit) or redone (it stands last). The text
// system puts the caret at the edit afterwards, so the selections are
// installed again on the next turn of the event loop.
class CorvelSelectionUndoItem : public QAbstractUndoItem {
public:
    CorvelSelectionUndoItem(CorvelNativeCodeTextView* view, QList<CorvelTextRange> selections, bool onUndo)
        : m_view(view), m_selections(std::move(selections)), m_onUndo(onUndo)
    {
    }
    void undo() override
    {
        if (m_onUndo) {
            restore();
        }
    }
    void redo() override
    {
        if (!m_onUndo) {
            restore();
        }
    }

private:
    void restore()
    {
        QList<CorvelTextRange> selections = m_selections;
        if (selections.isEmpty()) {
            selections = {{0, 0}};
        }
        const QPointer<CorvelNativeCodeTextView> view = m_view;
        QTimer::singleShot(0, view, [view, selections] {
            if (view) {
                view->applySelectionRanges(selections);
            }
        });
    }

    QPointer<CorvelNativeCodeTextView> m_view;
    QList<CorvelTextRange> m_selections;
    bool m_onUndo;
};

namespace {

QString fromDocument(QString text)
{
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

QTextCursor cursorFor(QTextDocument* document, CorvelTextRange range)
{
    QTextCursor cursor(document);
    cursor.setPosition(range.location);
    // Each placing works out the caret's place in its line, shaping the
    // line's text again: a caret is placed once.
    if (range.length != 0) {
        cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
    }
    return cursor;
}

// The plain-text layout, able to take two changes of the document's defaults
// as one: every default set alone lays the whole document out again, and a
// new font brings a new tab stop (measured in it) with it.
class CodeDocumentLayout final : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    // Runs `change`, a change of the defaults that a whole pass laying the
    // document out follows, without a pass of its own.
    template <typename Change>
    void withoutPass(Change&& change)
    {
        m_passHeld = true;
        change();
        m_passHeld = false;
    }

    // From a new text to its first paint, a block laid out keeps the glyphs
    // shaped for it, which its paint would shape again: the screen a text is
    // shown at is shaped once. Up to kKeptBlocks blocks keep them (a view
    // never painted lays out no more for long), and none after the paint:
    // glyphs take many times the text's own size.
    void keepGlyphsUntilPainted()
    {
        m_keptBlocks.clear();  // the old text's blocks went with it
        m_keepingGlyphs = true;
    }
    // The lines a caret is moved between are measured again and again, for
    // the caret's place, the parts to redraw and their drawing: they keep
    // their glyphs until the move is painted.
    void keepGlyphsOf(const QTextBlock& block)
    {
        if (block.isValid() && block.layout() && !block.layout()->cacheEnabled() &&
            m_keptBlocks.size() < kKeptBlocks) {
            block.layout()->setCacheEnabled(true);
            m_keptBlocks.append(block.blockNumber());
        }
    }
    void painted()
    {
        if (!m_keepingGlyphs && m_keptBlocks.isEmpty()) {
            return;
        }
        m_keepingGlyphs = false;
        // Those laid out again from now on drop their glyphs as they are laid out.
        for (const int number : std::as_const(m_keptBlocks)) {
            const QTextBlock block = document()->findBlockByNumber(number);
            if (block.isValid()) {
                block.layout()->setCacheEnabled(false);
            }
        }
        m_keptBlocks.clear();
    }

    QRectF blockBoundingRect(const QTextBlock& block) const override
    {
        if (m_keepingGlyphs && block.isValid() && block.layout()->lineCount() == 0 &&
            !block.layout()->cacheEnabled() && m_keptBlocks.size() < kKeptBlocks) {
            block.layout()->setCacheEnabled(true);
            m_keptBlocks.append(block.blockNumber());
        }
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override
    {
        if (!m_passHeld) {
            QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
        }
    }

private:
    static constexpr qsizetype kKeptBlocks = 512;
    bool m_passHeld = false;
    bool m_keepingGlyphs = false;
    mutable QList<int> m_keptBlocks;  // numbers of the blocks keeping their glyphs
};

CodeDocumentLayout* codeLayoutOf(const QTextDocument* document)
{
    return dynamic_cast<CodeDocumentLayout*>(document->documentLayout());
}

}  // namespace

CorvelNativeCodeTextView::CorvelNativeCodeTextView(QWidget* parent) : QPlainTextEdit(parent)
{
    auto* codeDocument = new QTextDocument(this);
    codeDocument->setDocumentLayout(new CodeDocumentLayout(codeDocument));
    setDocument(codeDocument);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setAccessibleName(QStringLiteral("Code Editor"));
    setObjectName(QStringLiteral("Corvel.NativeCodeEditor"));
    m_layoutAttributes = new CorvelLayoutAttributes(document(), this);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CorvelNativeCodeTextView::nativeSelectionChanged);
    connect(this, &QPlainTextEdit::selectionChanged, this, &CorvelNativeCodeTextView::nativeSelectionChanged);
    m_completionModel = new QStringListModel(this);
    m_completer = new QCompleter(m_completionModel, this);
    m_completer->setWidget(this);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseSensitive);
    // Every row is one line of text in one font: the list need not measure
    // each row to place them.
    if (auto* list = qobject_cast<QListView*>(m_completer->popup())) {
        list->setUniformItemSizes(true);
    }
    m_completer->popup()->verticalScrollBar()->setStyle(new CorvelCompletionScrollBarStyle(m_completer->popup()));
    m_completionRows = new CorvelCompletionRowDelegate(m_completer->popup());
    m_completer->popup()->setItemDelegate(m_completionRows);
    connect(m_completer, qOverload<const QString&>(&QCompleter::highlighted), this,
            &CorvelNativeCodeTextView::completionHighlighted);
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
            &CorvelNativeCodeTextView::completionActivated);
}

CorvelNativeCodeTextView::~CorvelNativeCodeTextView() = default;

const QHash<QChar, QChar>& CorvelNativeCodeTextView::openingPairs()
{
    static const QHash<QChar, QChar> pairs = {
        {QLatin1Char('('), QLatin1Char(')')}, {QLatin1Char('['), QLatin1Char(']')},
        {QLatin1Char('{'), QLatin1Char('}')}, {QLatin1Char('"'), QLatin1Char('"')},
        {QLatin1Char('\''), QLatin1Char('\'')}, {QLatin1Char('`'), QLatin1Char('`')}};
    return pairs;
}

const QSet<QChar>& CorvelNativeCodeTextView::closingCharacters()
{
    static const QSet<QChar> characters = {QLatin1Char(')'), QLatin1Char(']'), QLatin1Char('}'),
                                           QLatin1Char('"'), QLatin1Char('\''), QLatin1Char('`')};
    return characters;
}

// --- Text ------------------------------------------------------------------

int CorvelNativeCodeTextView::textLength() const
{
    return document()->characterCount() - 1;
}

QString CorvelNativeCodeTextView::string() const
{
    return fromDocument(document()->toRawText());
}

QString CorvelNativeCodeTextView::textInRange(CorvelTextRange range) const
{
    const CorvelTextRange r = range.clamped(textLength());
    if (r.isEmpty()) {
        return {};
    }
    return fromDocument(cursorFor(document(), r).selectedText());
}

QChar CorvelNativeCodeTextView::characterAt(int position) const
{
    if (position < 0 || position >= textLength()) {
        return {};
    }
    const QChar c = document()->characterAt(position);
    return c == QChar::ParagraphSeparator ? QLatin1Char('\n') : c;
}

CorvelTextRange CorvelNativeCodeTextView::lineRange(int location) const
{
    return lineRange(CorvelTextRange{location, 0});
}

CorvelTextRange CorvelNativeCodeTextView::lineRange(CorvelTextRange range) const
{
    const int length = textLength();
    const CorvelTextRange r = range.clamped(length);
    const QTextBlock first = document()->findBlock(r.location);
    const int lastUnit = r.length > 0 ? r.end() - 1 : r.location;
    const QTextBlock last = document()->findBlock(lastUnit);
    const int end = std::min(last.position() + last.length(), length);
    return CorvelTextRange::fromBounds(first.position(), end);
}

CorvelTextRange CorvelNativeCodeTextView::wordRange(int location) const
{
    const int p = std::clamp(location, 0, textLength());
    const QTextBlock block = document()->findBlock(p);
    const CorvelTextRange inBlock = CorvelNativeText::wordRange(p - block.position(), block.text());
    return {inBlock.location + block.position(), inBlock.length};
}

QString CorvelNativeCodeTextView::linePrefix(int location) const
{
    const QTextBlock block = document()->findBlock(location);
    return block.text().left(location - block.position());
}

void CorvelNativeCodeTextView::loadText(const QString& fileText)
{
    m_lineBreaks = CorvelTextLineBreaks(fileText);
    m_virtualSelections.clear();
    m_multipleSelection.clear();
    // Setting the text adjusts the scroll bars at two of its steps, and in a
    // view on screen each adjustment lays out the document's last screen of
    // lines. Centring on scroll gives them a range that needs no layout: the
    // real range is worked out once, when centring is turned back off.
    const bool centring = centerOnScroll();
    setCenterOnScroll(true);
    if (auto* layout = codeLayoutOf(document())) {
        layout->keepGlyphsUntilPainted();
    }
    // The document takes the text itself: QPlainTextEdit::setPlainText then
    // gives all of it the caret's character format, a second pass over every
    // piece of the text, and the view's text has none (the font and colour
    // are the view's defaults). As there, the caret is let go while the text
    // goes in (carried to the new end, its old place would be measured,
    // laying out the lines on the way) and comes back at the start. The old
    // text goes first, so that letting go of the caret measures nothing, in
    // the same edit block: listeners hear one change of the text.
    QTextDocument* text = document();
    QTextCursor batch(text);
    batch.beginEditBlock();
    if (!text->isEmpty()) {
        text->clear();
    }
    setTextCursor(QTextCursor());
    text->setPlainText(m_lineBreaks.viewText());
    batch.endEditBlock();
    setTextCursor(QTextCursor(text));
    text->setModified(false);
    setCenterOnScroll(centring);
    text->clearUndoRedoStacks();
}

QString CorvelNativeCodeTextView::fileText() const
{
    return m_lineBreaks.fileText(string());
}

void CorvelNativeCodeTextView::setPlainShaping(bool plain)
{
    if (m_plainShaping == plain) {
        return;
    }
    m_plainShaping = plain;
    applyFont(font(), palette().color(QPalette::Text));
}

void CorvelNativeCodeTextView::applyFont(const QFont& requested, const QColor& textColor)
{
    QFont font = requested;
    const auto strategy = int(font.styleStrategy());
    font.setStyleStrategy(QFont::StyleStrategy(m_plainShaping ? strategy | QFont::PreferNoShaping
                                                               : strategy & ~int(QFont::PreferNoShaping)));
    // The font and colour are the view's defaults rather than formats of the
    // text: changing them is then no edit and leaves the undo stack alone.
    // A tab is as wide as its spaces in the new font. The document is laid
    // out once: the tab stop goes in without a pass when the font's follows.
    QTextOption option = document()->defaultTextOption();
    const qreal tabStop = QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * m_tabWidth;
    const bool fontChanges = this->font() != font || document()->defaultFont() != font;
    if (option.tabStopDistance() != tabStop) {
        option.setTabStopDistance(tabStop);
        auto* layout = codeLayoutOf(document());
        if (fontChanges && layout) {
            layout->withoutPass([&] { document()->setDefaultTextOption(option); });
        } else {
            document()->setDefaultTextOption(option);
        }
    }
    // The view hands its new font to the document itself.
    setFont(font);
    if (document()->defaultFont() != font) {
        document()->setDefaultFont(font);
    }
    QPalette p = palette();
    p.setColor(QPalette::Text, textColor);
    setPalette(p);
}

void CorvelNativeCodeTextView::setInsertionPointColor(const QColor& color)
{
    m_insertionPointColor = color;
    viewport()->update();
}

QColor CorvelNativeCodeTextView::insertionPointColor() const
{
    return m_insertionPointColor.isValid() ? m_insertionPointColor : palette().color(QPalette::Text);
}

// --- Selections ------------------------------------------------------------

CorvelTextRange CorvelNativeCodeTextView::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    return CorvelTextRange::fromBounds(cursor.selectionStart(), cursor.selectionEnd());
}

void CorvelNativeCodeTextView::setSelectedRange(CorvelTextRange range)
{
    const CorvelTextRange r = range.clamped(textLength());
    if (auto* layout = codeLayoutOf(document()); layout && isVisible()) {
        // The parts redrawn reach a pixel into the lines beside.
        for (const QTextBlock& block : {textCursor().block(), document()->findBlock(r.location)}) {
            layout->keepGlyphsOf(block.previous());
            layout->keepGlyphsOf(block);
            layout->keepGlyphsOf(block.next());
        }
    }
    setTextCursor(cursorFor(document(), r));
}

QList<CorvelTextRange> CorvelNativeCodeTextView::effectiveSelectionRanges() const
{
    if (m_virtualSelections.size() >= 2) {
        return m_virtualSelections;
    }
    if (m_multipleSelection.size() >= 2) {
        return m_multipleSelection;
    }
    return {selectedRange()};
}

QList<CorvelTextRange> CorvelNativeCodeTextView::normalizedSelectionRanges() const
{
    QList<CorvelTextRange> ranges = effectiveSelectionRanges();
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const CorvelTextRange& a, const CorvelTextRange& b) { return a.location < b.location; });
    QList<CorvelTextRange> merged;
    for (const CorvelTextRange& range : std::as_const(ranges)) {
        if (!merged.isEmpty()) {
            CorvelTextRange& last = merged.last();
            const bool caretInside = (range.isEmpty() && last.location <= range.location && range.location < last.end()) ||
                                     (last.isEmpty() && range.location <= last.location && last.location < range.end());
            if (range.intersects(last) || range == last || caretInside) {
                last = CorvelTextRange::fromBounds(std::min(last.location, range.location),
                                                   std::max(last.end(), range.end()));
                continue;
            }
        }
        merged.append(range);
    }
    return merged;
}

void CorvelNativeCodeTextView::applySelectionRanges(const QList<CorvelTextRange>& ranges)
{
    const int length = textLength();
    QList<CorvelTextRange> clamped;
    for (const CorvelTextRange& range : ranges) {
        clamped.append(range.clamped(length));
    }
    std::stable_sort(clamped.begin(), clamped.end(),
                     [](const CorvelTextRange& a, const CorvelTextRange& b) { return a.location < b.location; });
    QList<CorvelTextRange> unique;
    for (const CorvelTextRange& range : std::as_const(clamped)) {
        if (!unique.contains(range)) {
            unique.append(range);
        }
    }
    installSelections(unique);
}

void CorvelNativeCodeTextView::installSelections(const QList<CorvelTextRange>& ranges)
{
    if (ranges.isEmpty()) {
        if (!m_virtualSelections.isEmpty()) {
            m_virtualSelections.clear();
            viewport()->update();
        }
        return;
    }
    const bool allNonEmpty =
        std::all_of(ranges.begin(), ranges.end(), [](const CorvelTextRange& r) { return !r.isEmpty(); });
    m_isApplyingVirtualSelection = true;
    if (ranges.size() >= 2 && allNonEmpty) {
        m_virtualSelections.clear();
        m_multipleSelection = ranges;
        setTextCursor(cursorFor(document(), ranges.first()));
    } else {
        m_multipleSelection.clear();
        m_virtualSelections = ranges;
        setTextCursor(cursorFor(document(), ranges.first()));
    }
    m_isApplyingVirtualSelection = false;
    updateMultipleSelectionDrawing();
    viewport()->update();
}

void CorvelNativeCodeTextView::nativeSelectionChanged()
{
    if (!m_isApplyingVirtualSelection && (!m_virtualSelections.isEmpty() || !m_multipleSelection.isEmpty())) {
        m_virtualSelections.clear();
        m_multipleSelection.clear();
        updateMultipleSelectionDrawing();
        viewport()->update();
    }
    if (!m_isApplyingSelectionExpansion) {
        m_selectionExpansionHistory.clear();
        m_expandedSelection.reset();
    }
    // Folded lines hold no caret: one that lands there goes to the end of the line above.
    QTextCursor cursor = textCursor();
    if (!cursor.block().isVisible() && !cursor.hasSelection()) {
        QTextBlock block = cursor.block();
        while (block.isValid() && !block.isVisible()) {
            block = block.previous();
        }
        if (block.isValid()) {
            cursor.setPosition(block.position() + block.length() - 1);
            setTextCursor(cursor);
        }
    }
}

void CorvelNativeCodeTextView::updateMultipleSelectionDrawing()
{
    QList<QTextEdit::ExtraSelection> extra;
    const QTextCursor native = textCursor();
    for (const CorvelTextRange& range : std::as_const(m_multipleSelection)) {
        if (range.location == native.selectionStart() && range.end() == native.selectionEnd()) {
            continue;
        }
        QTextEdit::ExtraSelection selection;
        selection.cursor = cursorFor(document(), range.clamped(textLength()));
        selection.format.setBackground(palette().color(QPalette::Highlight));
        selection.format.setForeground(palette().color(QPalette::HighlightedText));
        extra.append(selection);
    }
    setExtraSelections(extra);
}

void CorvelNativeCodeTextView::applySelectionReplacements(QList<SelectionReplacement> replacements)
{
    if (replacements.isEmpty() || !canEdit()) {
        return;
    }
    const int length = textLength();
    for (SelectionReplacement& replacement : replacements) {
        replacement.range = replacement.range.clamped(length);
    }
    std::stable_sort(replacements.begin(), replacements.end(),
                     [](const SelectionReplacement& a, const SelectionReplacement& b) {
                         return a.range.location < b.range.location;
                     });
    // Ranges that share text (a caret at the end of a selection deleting
    // backwards, two carets on one line) become one replacement, so no text
    // is replaced twice and every edit stays inside the text.
    QList<SelectionReplacement> merged;
    for (const SelectionReplacement& replacement : std::as_const(replacements)) {
        if (!merged.isEmpty() && replacement.range.location < merged.last().range.end()) {
            SelectionReplacement& last = merged.last();
            const int offset = int(last.text.size());
            last.range = CorvelTextRange::fromBounds(last.range.location,
                                                     std::max(last.range.end(), replacement.range.end()));
            last.text += replacement.text;
            last.selectedOffset = offset + replacement.selectedOffset;
            last.selectedLength = replacement.selectedLength;
            continue;
        }
        merged.append(replacement);
    }

    const QList<CorvelTextRange> before = effectiveSelectionRanges();
    QList<CorvelTextRange> after;
    int delta = 0;
    for (const SelectionReplacement& replacement : std::as_const(merged)) {
        after.append({replacement.range.location + delta + replacement.selectedOffset, replacement.selectedLength});
        delta += int(replacement.text.size()) - replacement.range.length;
    }

    QTextCursor cursor(document());
    cursor.beginEditBlock();
    document()->appendUndoItem(new CorvelSelectionUndoItem(this, before, true));
    for (auto it = merged.crbegin(); it != merged.crend(); ++it) {
        cursor.setPosition(it->range.location);
        cursor.setPosition(it->range.end(), QTextCursor::KeepAnchor);
        if (it->text.isEmpty()) {
            cursor.removeSelectedText();
        } else {
            cursor.insertText(it->text);
        }
    }
    document()->appendUndoItem(new CorvelSelectionUndoItem(this, after, false));
    cursor.endEditBlock();
    applySelectionRanges(after);
    ensureCursorVisible();
}

void CorvelNativeCodeTextView::shiftSelectedLines(bool indent)
{
    const QList<CorvelTextRange> selections = effectiveSelectionRanges();
    if (selections.isEmpty() || !canEdit()) {
        return;
    }
    QList<CorvelTextRange> blocks;
    for (const CorvelTextRange& selection : selections) {
        blocks.append(lineRange(selection));
    }
    std::sort(blocks.begin(), blocks.end(),
              [](const CorvelTextRange& a, const CorvelTextRange& b) { return a.location < b.location; });
    QList<CorvelTextRange> merged;
    for (const CorvelTextRange& block : std::as_const(blocks)) {
        if (!merged.isEmpty() && block.location <= merged.last().end()) {
            merged.last() = CorvelTextRange::fromBounds(merged.last().location, std::max(merged.last().end(), block.end()));
        } else {
            merged.append(block);
        }
    }
    const QString unit(m_tabWidth, QLatin1Char(' '));
    QList<SelectionReplacement> replacements;
    for (const CorvelTextRange& block : std::as_const(merged)) {
        QStringList pieces = textInRange(block).split(QLatin1Char('\n'));
        for (QString& piece : pieces) {
            if (piece.isEmpty()) {
                continue;
            }
            if (indent) {
                piece.prepend(unit);
            } else if (piece.startsWith(QLatin1Char('\t'))) {
                piece.remove(0, 1);
            } else {
                int spaces = 0;
                while (spaces < m_tabWidth && spaces < piece.size() && piece[spaces] == QLatin1Char(' ')) {
                    ++spaces;
                }
                piece.remove(0, spaces);
            }
        }
        const QString text = pieces.join(QLatin1Char('\n'));
        replacements.append({block, text, 0, int(text.size())});
    }
    applySelectionReplacements(replacements);
}

// --- Editing primitives --------------------------------------------------------

void CorvelNativeCodeTextView::replaceRange(CorvelTextRange range, const QString& text)
{
    // Through the view's own cursor, so the change is undone like typing.
    QTextCursor cursor = textCursor();
    const CorvelTextRange r = range.clamped(textLength());
    cursor.setPosition(r.location);
    cursor.setPosition(r.end(), QTextCursor::KeepAnchor);
    if (text.isEmpty()) {
        cursor.removeSelectedText();
        setTextCursor(cursor);
        return;
    }
    setTextCursor(cursor);
    insertPlainText(text);
}

void CorvelNativeCodeTextView::replaceAndSelect(CorvelTextRange range, const QString& text, CorvelTextRange selection)
{
    if (!canEdit()) {
        return;
    }
    replaceRange(range, text);
    setSelectedRange(selection);
}

// --- Line commands -------------------------------------------------------------

void CorvelNativeCodeTextView::toggleComment()
{
    const auto result = CorvelNativeLineCommands::toggleComment(m_language, string(), selectedRange());
    if (result.beep) {
        QApplication::beep();
        Q_EMIT beeped();
        return;
    }
    if (result.edit) {
        replaceAndSelect(result.edit->range, result.edit->replacement, result.edit->selection);
    }
}

void CorvelNativeCodeTextView::duplicateSelection()
{
    if (const auto edit = CorvelNativeLineCommands::duplicateSelection(string(), selectedRange())) {
        replaceAndSelect(edit->range, edit->replacement, edit->selection);
    }
}

void CorvelNativeCodeTextView::moveLines(bool down)
{
    if (const auto edit = CorvelNativeLineCommands::moveLines(string(), selectedRange(), down)) {
        replaceAndSelect(edit->range, edit->replacement, edit->selection);
    }
}

void CorvelNativeCodeTextView::joinLines()
{
    if (const auto edit = CorvelNativeLineCommands::joinLines(string(), selectedRange())) {
        replaceAndSelect(edit->range, edit->replacement, edit->selection);
    }
}

void CorvelNativeCodeTextView::toggleCase()
{
    if (const auto edit = CorvelNativeLineCommands::toggleCase(string(), selectedRange())) {
        replaceAndSelect(edit->range, edit->replacement, edit->selection);
    }
}

// --- Geometry --------------------------------------------------------------------

QRectF CorvelNativeCodeTextView::blockGeometry(const QTextBlock& block) const
{
    return blockBoundingGeometry(block);
}

CorvelTextRange CorvelNativeCodeTextView::visibleParagraphRange() const
{
    QTextBlock block = firstVisibleBlock();
    if (!block.isValid()) {
        return {0, textLength()};
    }
    const int start = block.position();
    int end = start;
    const qreal bottom = viewport()->rect().bottom();
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    while (block.isValid() && top <= bottom) {
        end = block.position() + block.length();
        top += blockBoundingRect(block).height();
        block = block.next();
    }
    return CorvelTextRange::fromBounds(start, std::min(end, textLength()));
}

// --- Events ------------------------------------------------------------------------

bool CorvelNativeCodeTextView::event(QEvent* event)
{
    // A key the window's menus bind runs its item (Ctrl+E Recent Files…,
    // Ctrl+K Commit…), not the text widget's standard binding of it.
    if (event->type() == QEvent::ShortcutOverride &&
        CorvelWindowKeys::windowTakes(this, *static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void CorvelNativeCodeTextView::keyPressEvent(QKeyEvent* event)
{
    if (m_completer->popup()->isVisible()) {
        switch (event->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab: event->ignore(); return;
        default: break;
        }
    }
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    if (modifiers == Qt::AltModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        key == Qt::Key_Up ? extendSelection() : shrinkSelection();
        return;
    }
    // Ctrl+Space, or Ctrl+Shift+Space where an input method takes Ctrl+Space.
    if ((modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) &&
        key == Qt::Key_Space) {
        if (requestLanguageCompletions) {
            requestLanguageCompletions();
        }
        return;
    }
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!m_virtualSelections.isEmpty() || !m_multipleSelection.isEmpty()) {
            m_virtualSelections.clear();
            m_multipleSelection.clear();
            updateMultipleSelectionDrawing();
            viewport()->update();
        }
        break;
    default: break;
    }
    if (!isReadOnly()) {
        const bool plain = modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier;
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            insertNewline();
            return;
        }
        if (key == Qt::Key_Tab && modifiers == Qt::NoModifier) {
            insertTab();
            return;
        }
        if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && modifiers == Qt::ShiftModifier)) {
            insertBacktab();
            return;
        }
        if (key == Qt::Key_Backspace && modifiers == Qt::NoModifier) {
            deleteBackward();
            return;
        }
        const QString text = event->text();
        if (plain && !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); })) {
            insertText(text);
            if (m_completer->popup()->isVisible()) {
                m_completer->popup()->hide();
            }
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CorvelNativeCodeTextView::mousePressEvent(QMouseEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // Alt+click adds a caret; Ctrl+Alt+click too, for desktops that move windows on Alt+drag.
    if (event->button() == Qt::LeftButton &&
        (modifiers == Qt::AltModifier || modifiers == (Qt::ControlModifier | Qt::AltModifier))) {
        addCaret(cursorForPosition(event->position().toPoint()).position());
        event->accept();
        return;
    }
    if (!m_virtualSelections.isEmpty() || !m_multipleSelection.isEmpty()) {
        m_virtualSelections.clear();
        m_multipleSelection.clear();
        updateMultipleSelectionDrawing();
        viewport()->update();
    }
    QPlainTextEdit::mousePressEvent(event);
}

void CorvelNativeCodeTextView::paintEvent(QPaintEvent* event)
{
    // The text edit draws every line that meets the bounding rectangle of
    // what is asked for: a caret moved from one line to another would redraw
    // every line between them. A few parts are drawn each on its own.
    const QRegion& region = event->region();
    if (region.rectCount() > 1 && region.rectCount() <= kSeparatelyPaintedParts) {
        for (const QRect& part : region) {
            QPaintEvent partEvent(part);
            QPlainTextEdit::paintEvent(&partEvent);
        }
    } else {
        QPlainTextEdit::paintEvent(event);
    }
    if (auto* layout = codeLayoutOf(document())) {
        layout->painted();
    }
    if (m_virtualSelections.size() < 2) {
        return;
    }
    QPainter painter(viewport());
    const QTextCursor native = textCursor();
    const QRect visible = viewport()->rect();
    for (const CorvelTextRange& range : std::as_const(m_virtualSelections)) {
        if (!range.isEmpty() || (!native.hasSelection() && range.location == native.position())) {
            continue;
        }
        QTextCursor caret(document());
        caret.setPosition(std::min(range.location, textLength()));
        if (!caret.block().isVisible()) {
            continue;
        }
        const QRect r = cursorRect(caret);
        const QRectF bar(r.left(), r.top(), 1.5, std::max(r.height(), fontMetrics().height()));
        if (bar.intersects(visible)) {
            painter.fillRect(bar, insertionPointColor());  // steady: extra carets do not blink
        }
    }
}

#include "moc_CorvelNativeCodeTextView.cpp"
