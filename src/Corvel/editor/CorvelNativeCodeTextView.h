#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QPlainTextEdit>
#include <QSet>
#include <QStringList>
#include <QTextBlock>

#include <functional>
#include <optional>

#include "CorvelNativeLanguage.h"
#include "CorvelTextLineBreaks.h"
#include "CorvelTextRange.h"

class CorvelLayoutAttributes;
class CorvelCompletionRowDelegate;
class QCompleter;
class QStringListModel;

// The text view in which the native editor edits one document: typing with
// auto-indent, bracket and quote pairing, type-over, the Python dedent and
// HTML tag closing; several carets and selections edited as one undo step;
// selection expansion and occurrence selection; word completion; the line
// editing commands. Every position is a UTF-16 offset into the view's text,
// in which lines are separated by "\n".
//
// Colours over the text (syntax, underlines, line and bracket backgrounds)
// are layout attributes (layoutAttributes()), never part of the document.
class CorvelNativeCodeTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    // One replacement of a grouped edit: `range` of the current text becomes
    // `text`; the entry's selection afterwards starts `selectedOffset` units
    // into the inserted text and is `selectedLength` long.
    struct SelectionReplacement {
        CorvelTextRange range;
        QString text;
        int selectedOffset = 0;
        int selectedLength = 0;
        bool operator==(const SelectionReplacement&) const = default;
    };

    explicit CorvelNativeCodeTextView(QWidget* parent = nullptr);
    ~CorvelNativeCodeTextView() override;

    CorvelNativeLanguage language() const { return m_language; }
    void setLanguage(CorvelNativeLanguage language) { m_language = language; }
    int tabWidth() const { return m_tabWidth; }

    // Words of the last language-server completion answer, offered by the popup.
    const QStringList& languageCompletionWords() const { return m_languageCompletionWords; }
    void setLanguageCompletionWords(const QStringList& words) { m_languageCompletionWords = words; }
    // Runs the editor's completion request; called for Ctrl+Space.
    std::function<void()> requestLanguageCompletions;

    const QList<CorvelTextRange>& virtualSelections() const { return m_virtualSelections; }
    const QList<CorvelTextRange>& selectionExpansionHistory() const { return m_selectionExpansionHistory; }
    std::optional<CorvelTextRange> expandedSelection() const { return m_expandedSelection; }

    static const QHash<QChar, QChar>& openingPairs();
    static const QSet<QChar>& closingCharacters();

    // --- Text -----------------------------------------------------------
    int textLength() const;
    // The whole text, "\n" between lines, every other character as stored.
    QString string() const;
    QString textInRange(CorvelTextRange range) const;
    // The character at a position; "\n" for a line break, a null character past the end.
    QChar characterAt(int position) const;
    // The line around a position (clamped), its terminator included.
    CorvelTextRange lineRange(int location) const;
    CorvelTextRange lineRange(CorvelTextRange range) const;
    // The word around a location (letters, digits, "_" and "$").
    CorvelTextRange wordRange(int location) const;

    // Loads a file's text (any line breaks) and records each line's break;
    // the undo history starts empty.
    void loadText(const QString& fileText);
    // The text to save: the view's text with the loaded breaks on the lines
    // left alone (CorvelTextLineBreaks).
    QString fileText() const;
    // The ending the status shows.
    CorvelTextLineEnding lineEnding() const { return m_lineBreaks.statusEnding(); }
    // The loaded file's line breaks, which fileText() gives back.
    const CorvelTextLineBreaks& lineBreaks() const { return m_lineBreaks; }

    // The view's font and text colour, for the existing and the typed text.
    void applyFont(const QFont& font, const QColor& textColor);
    // Whether the font's optional shaping (ligatures, kerning) is left out
    // where the text's script needs none: for a large file's pages, each of
    // which is then shown in about four fifths of the time.
    void setPlainShaping(bool plain);
    void setInsertionPointColor(const QColor& color);
    QColor insertionPointColor() const;

    CorvelLayoutAttributes* layoutAttributes() const { return m_layoutAttributes; }

    // --- Selections -------------------------------------------------------
    // The extra carets and ranges when there are two or more, else the native selection.
    QList<CorvelTextRange> effectiveSelectionRanges() const;
    // The effective list sorted and with overlapping entries merged.
    QList<CorvelTextRange> normalizedSelectionRanges() const;
    void applySelectionRanges(const QList<CorvelTextRange>& ranges);
    // Sets the native selection (and ends multi-caret editing, as every outside selection change does).
    void setSelectedRange(CorvelTextRange range);
    CorvelTextRange selectedRange() const;
    // Performs the replacements as one edit and one undo step; overlapping
    // ones are merged first so nothing is deleted twice.
    void applySelectionReplacements(QList<SelectionReplacement> replacements);
    void shiftSelectedLines(bool indent);

    // --- Typing (the keys reach these) ------------------------------------
    void insertNewline();
    void insertTab();
    void insertBacktab();
    // `replacementRange` absent: the selection.
    void insertText(const QString& text, std::optional<CorvelTextRange> replacementRange = std::nullopt);
    void deleteBackward();

    // --- Several carets ---------------------------------------------------
    // Alt+click (or Ctrl+Alt+click) at a position.
    void addCaret(int location);
    void insertNewlineAtAllCarets();
    void insertTabAtAllCarets();
    void insertTextAtAllCarets(const QString& text);
    void insertPairAtAllCarets(QChar opening, QChar closing);
    bool skipClosingCharacterAtAllCarets(QChar character);
    void deleteBackwardAtAllCarets();
    void selectNextOccurrence();
    void selectAllOccurrences();
    void extendSelection();
    void shrinkSelection();

    // --- Completion -------------------------------------------------------
    QStringList completionCandidates(CorvelTextRange partialWordRange) const;
    int completionListWidth(const QStringList& candidates) const;
    // `cancelled` is the platform's cancel movement: nothing happens.
    void insertCompletion(const QString& candidate, CorvelTextRange partialWordRange, bool cancelled, bool isFinal);
    // Opens the completion list for the word before the caret.
    void complete();
    QCompleter* completer() const { return m_completer; }
    // For a popup just shown (the completion list, a language popover): Qt
    // posts an update of each widget it shows, which would come after the
    // popup's first exposure has painted it whole and paint it whole again;
    // taken now, those updates join that first paint.
    static void takeShowUpdates();

    // --- Line commands ----------------------------------------------------
    void toggleComment();
    void duplicateSelection();
    void moveLines(bool down);
    void joinLines();
    void toggleCase();

    // --- Geometry, for the ruler and the highlight pass ---------------------
    QTextBlock firstVisibleTextBlock() const { return firstVisibleBlock(); }
    QRectF blockGeometry(const QTextBlock& block) const;
    QPointF textContentOffset() const { return contentOffset(); }
    // The visible text extended to whole lines.
    CorvelTextRange visibleParagraphRange() const;

Q_SIGNALS:
    // The system beep: a command with nothing to do in this language.
    void beeped();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Up to this many parts of a repaint are drawn each on its own (paintEvent).
    static constexpr int kSeparatelyPaintedParts = 4;
    friend class CorvelSelectionUndoItem;
    struct ReturnEdit {
        CorvelTextRange range;
        QString text;
        int caretOffset = 0;
    };

    void nativeSelectionChanged();
    void installSelections(const QList<CorvelTextRange>& ranges);
    void updateMultipleSelectionDrawing();
    ReturnEdit returnEdit(CorvelTextRange selection) const;
    bool isBetweenMatchingTags(const QString& linePrefix, const QString& rest) const;
    bool pythonDedent(CorvelTextRange r);
    bool htmlClosingTagCompletion(CorvelTextRange r);
    void replaceRange(CorvelTextRange range, const QString& text);
    void replaceAndSelect(CorvelTextRange range, const QString& text, CorvelTextRange selection);
    QString linePrefix(int location) const;
    bool canEdit() const { return !isReadOnly(); }
    void completionHighlighted(const QString& candidate);
    void completionActivated(const QString& candidate);

    CorvelNativeLanguage m_language = CorvelNativeLanguage::plainText;
    int m_tabWidth = 4;
    bool m_plainShaping = false;
    QStringList m_languageCompletionWords;
    QList<CorvelTextRange> m_virtualSelections;
    QList<CorvelTextRange> m_multipleSelection;  // the native multiple selection: all non-empty
    bool m_isApplyingVirtualSelection = false;
    QList<CorvelTextRange> m_selectionExpansionHistory;
    std::optional<CorvelTextRange> m_expandedSelection;
    bool m_isApplyingSelectionExpansion = false;
    CorvelTextLineBreaks m_lineBreaks;
    QColor m_insertionPointColor;
    CorvelLayoutAttributes* m_layoutAttributes = nullptr;
    QCompleter* m_completer = nullptr;
    QStringListModel* m_completionModel = nullptr;
    CorvelTextRange m_completionRange;
    bool m_insertingCompletion = false;
    // The list's rows; it keeps each word laid out in the list's font (the
    // list shows the same words again as the user types).
    CorvelCompletionRowDelegate* m_completionRows = nullptr;
};
