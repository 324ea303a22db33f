// Word completion: the candidates of the language, of the last language-server
// answer and of the document, and how a chosen candidate is inserted.
#include "CorvelNativeCodeTextView.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QCompleter>
#include <QCoreApplication>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>

#include "CorvelNativeText.h"

QStringList CorvelNativeCodeTextView::completionCandidates(CorvelTextRange partialWordRange) const
{
    const QString text = string();
    const QString partial = text.mid(partialWordRange.location, partialWordRange.length).toLower();
    QSet<QString> candidates(m_language.completionWords().begin(), m_language.completionWords().end());
    for (const QString& word : m_languageCompletionWords) {
        candidates.insert(word);
    }
    qsizetype start = -1;
    const auto isWordCharacter = [](QChar c) { return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_'); };
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool word = i < text.size() && (isWordCharacter(text[i]) || text[i].isSurrogate());
        if (word && start < 0) {
            start = i;
        } else if (!word && start >= 0) {
            if (i - start >= 2) {
                candidates.insert(text.mid(start, i - start));
            }
            start = -1;
        }
    }
    QStringList list;
    for (const QString& candidate : std::as_const(candidates)) {
        if (candidate.toLower().startsWith(partial)) {
            list.append(candidate);
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(list.begin(), list.end(), [&](const QString& a, const QString& b) {
        const bool exactA = a.toLower() == partial;
        const bool exactB = b.toLower() == partial;
        if (exactA != exactB) {
            return exactA;
        }
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return list;
}

void CorvelNativeCodeTextView::insertCompletion(const QString& candidate, CorvelTextRange partialWordRange,
                                                bool cancelled, bool isFinal)
{
    Q_UNUSED(isFinal)
    if (cancelled || !canEdit()) {
        return;
    }
    const CorvelTextRange p = partialWordRange.clamped(textLength());
    const CorvelTextRange word = wordRange(p.end());
    const CorvelTextRange target = word.contains(p) && word != p ? word : p;
    m_insertingCompletion = true;
    replaceRange(target, candidate);
    m_insertingCompletion = false;
    m_completionRange = {target.location, int(candidate.size())};
}

void CorvelNativeCodeTextView::complete()
{
    const QTextCursor cursor = textCursor();
    const int caret = cursor.selectionStart();
    const QTextBlock block = cursor.block();
    const QString line = block.text();
    int start = caret - block.position();
    while (start > 0 && (line[start - 1].isLetterOrNumber() || line[start - 1] == QLatin1Char('_'))) {
        --start;
    }
    m_completionRange = CorvelTextRange::fromBounds(block.position() + start, caret);
    const QStringList candidates = completionCandidates(m_completionRange);
    m_completionModel->setStringList(candidates);
    if (candidates.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    // The first candidate is preselected, not yet inserted.
    m_insertingCompletion = true;
    m_completer->setCompletionPrefix(QString());
    QRect rect = cursorRect();
    rect.setWidth(m_completer->popup()->sizeHintForColumn(0) + m_completer->popup()->verticalScrollBar()->sizeHint().width());
    m_completer->complete(rect);
    m_completer->popup()->setCurrentIndex(m_completer->completionModel()->index(0, 0));
    m_insertingCompletion = false;
    takeShowUpdates();
}

void CorvelNativeCodeTextView::takeShowUpdates()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

void CorvelNativeCodeTextView::completionHighlighted(const QString& candidate)
{
    if (m_insertingCompletion) {
        return;
    }
    insertCompletion(candidate, m_completionRange, false, false);
}

void CorvelNativeCodeTextView::completionActivated(const QString& candidate)
{
    insertCompletion(candidate, m_completionRange, false, true);
}
