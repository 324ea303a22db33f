#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "CorvelProjectOverviewDetailRow.h"

class QLabel;
class QVBoxLayout;

// A titled section of the project overview: the title above its rows.
class CorvelProjectOverviewSection : public QWidget {
    Q_OBJECT
public:
    explicit CorvelProjectOverviewSection(const QString& title, QWidget* parent = nullptr);

    // Rows equal to those shown are kept as they are.
    void setRows(const QList<CorvelProjectOverviewDetailRow::Data>& rows);
    const QList<CorvelProjectOverviewDetailRow::Data>& rows() const { return m_rows; }
    QString title() const;

private:
    QLabel* m_title = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<CorvelProjectOverviewDetailRow::Data> m_rows;
};
