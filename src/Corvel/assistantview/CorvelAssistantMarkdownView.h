#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "CorvelInk.h"

class QVBoxLayout;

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

    explicit CorvelAssistantMarkdownView(const CorvelInk& ink, QWidget* parent = nullptr);
    void setMarkdown(const QString& markdown);
    const QString& markdown() const { return m_markdown; }
    // The blocks drawn now.
    const QList<Block>& shownBlocks() const { return m_shown; }
    // Draws a pending change at once.
    void flush();

private:
    void render();
    QWidget* makeBlockWidget(const Block& block);
    void updateBlockWidget(QWidget* widget, const Block& block);
    void openLink(const QString& link);

    CorvelInk m_ink;
    QString m_markdown;
    QList<Block> m_shown;
    QList<QWidget*> m_widgets;
    QVBoxLayout* m_layout = nullptr;
    QTimer m_frame;
    bool m_pending = false;
};
