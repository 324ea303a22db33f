// Word completion: the candidates of the language, of the last language-server
// answer and of the document, and how a chosen candidate is inserted.
#include "CorvelNativeCodeTextView.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QCompleter>
#include <QCoreApplication>
#include <QFrame>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyleOptionViewItem>
#include <QTextBlock>

#include <algorithm>
#include <vector>

#include "CorvelCompletionRowDelegate.h"
#include "CorvelNativeText.h"

namespace {

// The words' order in the user's language, ignoring case. One collator is
// kept (main thread only) for the default locale: making one opens the
// locale's collation tables, more work than sorting a list's words.
const QCollator& wordCollator()
{
    static QCollator collator = [] {
        QCollator made;
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    // As a collator made now would be: for the default locale's collation.
    if (const QLocale wanted = QLocale().collation(); collator.locale() != wanted) {
        collator.setLocale(wanted);
    }
    return collator;
}

}  // namespace

QStringList CorvelNativeCodeTextView::completionCandidates(CorvelTextRange partialWordRange) const
{
    const QString text = string();
    const QStringView typed = QStringView(text).mid(partialWordRange.location, partialWordRange.length);
    const QString partial = typed.toString().toLower();
    // Only words whose lower-cased form starts with the typed word's are
    // kept: making a string of every word of the document, hashing and
    // lowering it, was most of the work of showing the list. For ASCII,
    // lowering is one letter for one and a comparison ignoring case says
    // the same without a lowered copy.
    const auto ascii = [](QStringView word) {
        return std::all_of(word.begin(), word.end(), [](QChar c) { return c.unicode() < 0x80; });
    };
    const bool typedAscii = ascii(typed);
    const auto lowerAscii = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    const auto starts = [&](QStringView word) {
        // An ASCII first letter tells most words apart at once: lowering a
        // word keeps it first, and lowers it as ASCII lowers it.
        if (typedAscii && !typed.isEmpty() && !word.isEmpty() && word.front().unicode() < 0x80 &&
            lowerAscii(word.front().unicode()) != lowerAscii(typed.front().unicode())) {
            return false;
        }
        if (typedAscii && ascii(word)) {
            return word.startsWith(typed, Qt::CaseInsensitive);
        }
        return word.toString().toLower().startsWith(partial);
    };
    QSet<QString> candidates;
    for (const QString& word : m_language.completionWords()) {
        if (starts(word)) {
            candidates.insert(word);
        }
    }
    for (const QString& word : m_languageCompletionWords) {
        if (starts(word)) {
            candidates.insert(word);
        }
    }
    qsizetype start = -1;
    const auto isWordCharacter = [](QChar c) { return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_'); };
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool word = i < text.size() && (isWordCharacter(text[i]) || text[i].isSurrogate());
        if (word && start < 0) {
            start = i;
        } else if (!word && start >= 0) {
            const QStringView found = QStringView(text).mid(start, i - start);
            if (found.size() >= 2 && starts(found)) {
                candidates.insert(found.toString());
            }
            start = -1;
        }
    }
    // The typed word itself first, then the collator's order: each word's
    // sort key and whether it is the typed word made once, not at every comparison.
    struct Ranked {
        QString word;
        bool exact;
        QCollatorSortKey key;
    };
    const QCollator& collator = wordCollator();
    std::vector<Ranked> ranked;
    ranked.reserve(candidates.size());
    for (const QString& word : std::as_const(candidates)) {
        ranked.push_back({word, word.toLower() == partial, collator.sortKey(word)});
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.exact != b.exact) {
            return a.exact;
        }
        const int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : a.word < b.word;
    });
    QStringList list;
    list.reserve(qsizetype(ranked.size()));
    for (Ranked& entry : ranked) {
        list.append(std::move(entry.word));
    }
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
    // The widest row beside the scroll bar, inside the list's frame.
    const auto* frame = qobject_cast<const QFrame*>(m_completer->popup());
    rect.setWidth(completionListWidth(candidates) + m_completer->popup()->verticalScrollBar()->sizeHint().width() +
                  (frame ? 2 * frame->frameWidth() : 0));
    m_completer->complete(rect);
    m_completer->popup()->setCurrentIndex(m_completer->completionModel()->index(0, 0));
    m_insertingCompletion = false;
    takeShowUpdates();
}

// The widest row of the list: the delegate's margins around the widest
// candidate's text in the list's font. The list's own measure laid out every
// row's text as a paragraph, which took longer than showing the list.
int CorvelNativeCodeTextView::completionListWidth(const QStringList& candidates) const
{
    QAbstractItemView* popup = m_completer->popup();
    const QModelIndex first = m_completer->completionModel()->index(0, 0);
    if (candidates.isEmpty() || !first.isValid() || !popup->itemDelegate()) {
        return popup->sizeHintForColumn(0);
    }
    popup->ensurePolished();
    // As the list's own measure has it: the delegate asks the list's style
    // (a style sheet's rules for its rows included) through `widget`.
    QStyleOptionViewItem option;
    option.initFrom(popup);
    option.font = popup->font();
    option.widget = popup;
    const auto textWidth = [&](const QString& text) { return m_completionRows->textWidth(text, option.font); };
    const int margins = popup->itemDelegate()->sizeHint(option, first).width() - textWidth(first.data().toString());
    int widest = 0;
    for (const QString& candidate : candidates) {
        widest = std::max(widest, textWidth(candidate));
    }
    return margins + widest;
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
