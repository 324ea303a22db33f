#include "CorvelProjectOverviewSection.h"

#include <QLabel>
#include <QVBoxLayout>

CorvelProjectOverviewSection::CorvelProjectOverviewSection(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    m_title = new QLabel(title, this);
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    layout->addWidget(m_title);
    m_rowsLayout = new QVBoxLayout();
    m_rowsLayout->setSpacing(4);
    layout->addLayout(m_rowsLayout);
    layout->addStretch(1);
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
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows = rows;
    for (const CorvelProjectOverviewDetailRow::Data& row : rows) {
        m_rowsLayout->addWidget(new CorvelProjectOverviewDetailRow(row, this));
    }
}

#include "moc_CorvelProjectOverviewSection.cpp"
