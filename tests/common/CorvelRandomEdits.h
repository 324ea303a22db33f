#pragma once

#include <QPlainTextDocumentLayout>
#include <QRandomGenerator>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>

// Seeded random edits of a plain-text document made of given pieces (lines,
// quotes, keywords): for tests that compare what follows a document's edits
// with what a reading of the whole text gives.
class CorvelRandomEdits {
public:
    CorvelRandomEdits(QStringList pieces, quint32 seed) : m_pieces(std::move(pieces)), m_random(seed) {}

    // `count` pieces joined.
    QString text(int count)
    {
        QString joined;
        for (int i = 0; i < count; ++i) {
            joined += m_pieces.at(m_random.bounded(int(m_pieces.size())));
        }
        return joined;
    }

    // A plain-text document of `count` pieces, laid out as a text view's.
    std::unique_ptr<QTextDocument> document(int count)
    {
        auto made = std::make_unique<QTextDocument>(text(count));
        made->setDocumentLayout(new QPlainTextDocumentLayout(made.get()));
        return made;
    }

    // Replaces up to `span` units at a random place by one or two pieces, or deletes them.
    void edit(QTextDocument& document, int span)
    {
        const int length = document.characterCount() - 1;
        QTextCursor cursor(&document);
        cursor.setPosition(m_random.bounded(length + 1));
        cursor.setPosition(std::min(length, cursor.position() + m_random.bounded(span)), QTextCursor::KeepAnchor);
        if (m_random.bounded(4) == 0) {
            cursor.removeSelectedText();
        } else {
            cursor.insertText(text(m_random.bounded(1, 3)));
        }
    }

private:
    QStringList m_pieces;
    QRandomGenerator m_random;
};
