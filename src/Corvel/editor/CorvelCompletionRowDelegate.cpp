#include "CorvelCompletionRowDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>
#include <QWidget>

#include <cmath>
#include <utility>

namespace {

// As many words as a few lists of a large module's names; past it the kept
// layouts start again.
constexpr qsizetype kMostKeptLayouts = 4096;
constexpr qreal kUnboundedLine = 1e6;

// Whether the row is one plain line of text, left to right, on the left.
bool isPlainRow(const QStyleOptionViewItem& row)
{
    constexpr QStyleOptionViewItem::ViewItemFeatures drawnByBase =
        QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
    const Qt::Alignment across = QStyle::visualAlignment(row.direction, row.displayAlignment) & Qt::AlignHorizontal_Mask;
    return !row.text.isEmpty() && !(row.features & drawnByBase) && row.direction == Qt::LeftToRight &&
           (across & Qt::AlignLeft) && !(across & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify)) &&
           !(row.state & QStyle::State_Editing) && !row.text.contains(u'\n') && !row.text.contains(QChar::LineSeparator);
}

}  // namespace

CorvelCompletionRowDelegate::CorvelCompletionRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

CorvelCompletionRowDelegate::~CorvelCompletionRowDelegate() = default;

const QTextLayout& CorvelCompletionRowDelegate::laidOut(const QString& text, const QFont& font) const
{
    if (!(m_layoutsFont == font) || m_layouts.size() > kMostKeptLayouts) {
        m_layouts.clear();
        m_layoutsFont = font;
    }
    auto found = m_layouts.constFind(text);
    if (found == m_layouts.cend()) {
        auto layout = std::make_shared<QTextLayout>(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::ManualWrap);
        layout->setTextOption(option);
        // Its glyphs are kept for the next paint.
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        // One line however long: a word that does not fit is not drawn from here.
        line.setLineWidth(kUnboundedLine);
        line.setPosition({0, 0});
        layout->endLayout();
        found = m_layouts.insert(text, std::move(layout));
    }
    return **found;
}

int CorvelCompletionRowDelegate::textWidth(const QString& text, const QFont& font) const
{
    return int(std::ceil(laidOut(text, font).lineAt(0).naturalTextWidth()));
}

void CorvelCompletionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    QStyleOptionViewItem row = option;
    initStyleOption(&row, index);
    if (!isPlainRow(row)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = row.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // The row without its text: the text's place as the style has it (the
    // rest of a plain row, which the style would measure the text again to
    // find), less its margins on both sides; then the row's panel.
    const QString text = std::exchange(row.text, QString());
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &row, widget).adjusted(margin, 0, -margin, 0);
    const QTextLayout& layout = laidOut(text, row.font);
    const QTextLine line = layout.lineAt(0);
    if (line.naturalTextWidth() > textRect.width()) {
        // Cut short with an ellipsis, as the base delegate does.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    style->drawControl(QStyle::CE_ItemViewItem, &row, painter, widget);
    // The text in the colour the style gives it.
    QPalette::ColorGroup group = row.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(row.state & QStyle::State_Active)) {
        group = QPalette::Inactive;
    }
    const QRect placed = QStyle::alignedRect(row.direction, row.displayAlignment & Qt::AlignVertical_Mask,
                                             QSize(textRect.width(), int(std::ceil(line.height()))), textRect);
    painter->save();
    // Inside the row, as the style draws its text: a large font's low strokes
    // would reach into the next row.
    painter->setClipRect(row.rect, Qt::IntersectClip);
    painter->setPen(row.palette.color(group, row.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                 : QPalette::Text));
    layout.draw(painter, QPointF(textRect.x(), placed.y()));
    painter->restore();
}
