/*
 * Lays out a titled block of the overview and fills it with detail rows. The static lay() builds
 * the frame of title, content column and trailing stretch, for this class as well as for sections
 * made elsewhere. setRows() then replaces the content column's widgets as a whole whenever the row
 * data differs.
 */
#include "CorvelProjectOverviewSection.h"

#include <QLabel>
#include <QVBoxLayout>

QLabel* CorvelProjectOverviewSection::captionLabel(const QString& title, QWidget* parent)
{
    auto* label = new QLabel(title, parent);
    label->setTextFormat(Qt::PlainText);
    QFont caption = label->font();
    // Relative to the inherited size: 20 points become 17.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    CorvelProjectOverviewDetailRow::followTint(label, CorvelProjectOverviewDetailRow::ValueColor::secondary);
    return label;
}

QVBoxLayout* CorvelProjectOverviewSection::lay(QVBoxLayout* layout, const QString& title, QWidget* parent,
                                              QLabel** titleLabel)
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(titleSpacing);
    QLabel* label = captionLabel(title, parent);
    layout->addWidget(label);
    auto* content = new QVBoxLayout();
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(contentSpacing);
    layout->addLayout(content);
    // Takes up spare height, so title and rows stay together at the top.
    layout->addStretch(1);
    if (titleLabel) {
        *titleLabel = label;
    }
    return content;
}

CorvelProjectOverviewSection::CorvelProjectOverviewSection(const QString& title, QWidget* parent) : QWidget(parent)
{
    m_rowsLayout = lay(new QVBoxLayout(this), title, this, &m_title);
}

QString CorvelProjectOverviewSection::title() const
{
    return m_title->text();
}

void CorvelProjectOverviewSection::setRows(const QList<CorvelProjectOverviewDetailRow::Data>& rows)
{
    // A publish that leaves the rows as they are rebuilds nothing (and so
    // lays out nothing again).
    if (rows == m_rows) {
        return;
    }
    // takeAt gives up ownership of the item, and deleting an item does not delete its widget, so
    // both are deleted here.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Kept for the comparison in the next call.
    m_rows = rows;
    for (const CorvelProjectOverviewDetailRow::Data& row : rows) {
        m_rowsLayout->addWidget(new CorvelProjectOverviewDetailRow(row, this));
    }
}

#include "moc_CorvelProjectOverviewSection.cpp"
