#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <optional>
#include <vector>

#include "CorvelTextRange.h"

// Colours painted over a document's text that are never part of it: syntax
// colours, diagnostic underlines, line and bracket backgrounds. They live in
// the blocks' layouts (QTextLayout formats), so they stay out of the text,
// the undo stack and the saved file. Like attributes of a layout, they move
// with edits: inserting inside a coloured span widens it, text inserted at a
// span's edge stays uncoloured, deleted text takes its colour with it.
//
// Where spans of one kind overlap, the one added later wins. Changes reach
// the layout at the end of the outermost beginUpdate()/endUpdate() pair (at
// once outside one), and only for blocks whose formats really changed.
class CorvelLayoutAttributes : public QObject {
    Q_OBJECT
public:
    enum class Kind : quint8 { foreground, background, underline };

    explicit CorvelLayoutAttributes(QTextDocument* document, QObject* parent = nullptr);
    ~CorvelLayoutAttributes() override;

    QTextDocument* document() const { return m_document; }

    void add(Kind kind, const QColor& color, CorvelTextRange range);
    void remove(Kind kind, CorvelTextRange range);

    void beginUpdate();
    void endUpdate();

    // The colour of `kind` shown at a position, if any.
    std::optional<QColor> attribute(Kind kind, int position) const;
    // The formats the layout of `block` should carry.
    QList<QTextLayout::FormatRange> formats(const QTextBlock& block) const;

private:
    struct Span {
        int start = 0;
        int length = 0;
        QColor color;
        Kind kind = Kind::foreground;
        int end() const { return start + length; }
        bool operator==(const Span&) const = default;
    };
    class BlockData;

    void contentsChange(int from, int removed, int added);
    // Empty without a document.
    CorvelTextRange clampedToText(CorvelTextRange range) const;
    void markDirty(int from, int to);
    void flush();
    BlockData* blockData(const QTextBlock& block, bool create) const;
    static void removeFrom(std::vector<Span>& spans, Kind kind, int start, int stop);
    // The decorations over a block, in block positions.
    std::vector<Span> decorationsIn(const QTextBlock& block) const;

    QPointer<QTextDocument> m_document;
    std::vector<Span> m_decorations;  // document positions, in the order added
    QList<CorvelTextRange> m_dirty;
    int m_batch = 0;
    int m_textLength = 0;
};
