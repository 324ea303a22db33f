#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "CorvelInk.h"

#include <QHash>
#include <QLabel>

class QVBoxLayout;

// A word-wrapped label that remembers its height for a width until its text,
// font or style changes. Layouts ask every label of the transcript again
// whenever one of them changes, and laying its text out anew each time makes
// a streaming reply slower with every block it already shows.
class CorvelAssistantTextLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Sets the text (and forgets the heights) only when it differs.
    void setShownText(const QString& text);
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;

private:
    mutable QHash<int, int> m_heights;
};

// An assistant reply as blocks: headings, paragraphs, list items and fenced
// code, parsed by us line by line; only the text inside a line is styled by
// Qt's Markdown reader (emphasis, strong, inline code, links). Images show
// their text and are never loaded; a link opens only when it is http(s).
// A reply that streams is redrawn at most once per frame, and only the
// blocks that changed are rebuilt.
class CorvelAssistantMarkdownView : public QWidget {
    Q_OBJECT
public:
    struct Block {
        enum class Kind { heading, paragraph, listItem, code };
        Kind kind = Kind::paragraph;
        int level = 0;        // heading 1–6
        QString marker;       // list item
        int indentation = 0;  // list item, 0–4
        QString text;
        bool operator==(const Block&) const = default;
    };

    static QList<Block> parseBlocks(const QString& markdown);
    // One line or paragraph as rich text for a label; the text verbatim
    // (escaped) when the reader rejects it.
    static QString inlineHtml(const QString& text);
    static bool isOpenableLink(const QUrl& url);
    static constexpr int frameMilliseconds = 16;
    // What one frame spends making and updating block widgets at most.
    static constexpr int frameBudgetMilliseconds = 5;

    explicit CorvelAssistantMarkdownView(const CorvelInk& ink, QWidget* parent = nullptr);
    void setMarkdown(const QString& markdown);
    // The theme's palette changed: the code boxes take the new panel colour.
    void setInk(const CorvelInk& ink);
    const QString& markdown() const { return m_markdown; }
    // The blocks drawn now, and their widgets in the same order.
    const QList<Block>& shownBlocks() const { return m_shown; }
    const QList<QWidget*>& blockWidgets() const { return m_widgets; }
    // Draws a pending change at once, all of it.
    void flush();

private:
    // The line reader behind `parseBlocks`, kept between renderings of a
    // growing reply: only the lines that arrived since are read.
    struct Parser {
        QList<Block> blocks;  // closed by lines that ended; never change
        QStringList paragraph;
        QStringList code;
        bool inCode = false;
        qsizetype consumed = 0;  // characters of the ended lines read
        void readLine(const QString& line);
        void flushParagraph();
        void readCompleteLines(const QString& markdown);
        // `blocks` with what the text's last, open line and the open
        // paragraph or code block add.
        QList<Block> blocksWithTail(const QString& markdown) const;
    };

    // Draws the text's blocks; unless `whole`, only as many changed blocks
    // as fit in the frame's budget, the rest on the next frame.
    void render(bool whole);
    static QString styleSheetFor(const CorvelInk& ink);
    // The column of the group that holds block `index`, made when missing.
    // Blocks sit in groups of `groupSize`: a change to the last block then
    // lays out its group and the few groups around it, not every block of
    // a long reply again.
    QVBoxLayout* groupLayout(qsizetype index);
    static constexpr qsizetype groupSize = 32;
    QWidget* makeBlockWidget(const Block& block);
    void updateBlockWidget(QWidget* widget, const Block& block);
    void openLink(const QString& link);

    CorvelInk m_ink;
    QString m_markdown;
    Parser m_parser;
    QList<Block> m_shown;
    qsizetype m_stable = 0;  // leading shown blocks that can no longer change
    QList<QWidget*> m_widgets;
    QList<QWidget*> m_groups;
    QVBoxLayout* m_layout = nullptr;
    QTimer m_frame;
    bool m_pending = false;
};
