#pragma once

// The completion list's rows as the list's own delegate draws them (the
// style's row panel, then the word in the row's text colour), with each word
// laid out once for the list's font rather than measured and shaped again at
// every paint: the style laid out each row's word twice (to place it, then
// to draw it), more than half of painting the list. A row this does not draw
// plainly (a word wider than its row, a right-to-left or wrapped row, one
// with an icon or a check) is drawn by the base delegate. The list's width is
// measured from the same layouts.
#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>

#include <memory>

class QTextLayout;

class CorvelCompletionRowDelegate : public QStyledItemDelegate {
public:
    explicit CorvelCompletionRowDelegate(QObject* parent = nullptr);
    ~CorvelCompletionRowDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The word's width in `font`, whole pixels up, from the layout its row draws.
    int textWidth(const QString& text, const QFont& font) const;

private:
    // The word's layout in `font`, one line, kept while the font stays.
    const QTextLayout& laidOut(const QString& text, const QFont& font) const;

    mutable QHash<QString, std::shared_ptr<QTextLayout>> m_layouts;
    mutable QFont m_layoutsFont;
};
