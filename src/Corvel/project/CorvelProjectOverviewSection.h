#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "CorvelProjectOverviewDetailRow.h"

class QLabel;
class QVBoxLayout;

// A titled section of the project overview: the title, in caption size and
// the secondary style, above its rows. No padding of its own: the overview's
// column spaces the sections.
class CorvelProjectOverviewSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int titleSpacing = 8;
    static constexpr int contentSpacing = 7;

    explicit CorvelProjectOverviewSection(const QString& title, QWidget* parent = nullptr);

    // The same shape for sections built elsewhere: `layout` (of the
    // section's widget) gets the title and, beneath it, the returned content
    // column.
    static QVBoxLayout* lay(QVBoxLayout* layout, const QString& title, QWidget* parent, QLabel** titleLabel = nullptr);
    // A title in the caption size and the secondary style (a section's, an
    // output block's).
    static QLabel* captionLabel(const QString& title, QWidget* parent);

    // Rows equal to those shown are kept as they are.
    void setRows(const QList<CorvelProjectOverviewDetailRow::Data>& rows);
    const QList<CorvelProjectOverviewDetailRow::Data>& rows() const { return m_rows; }
    QString title() const;

private:
    QLabel* m_title = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<CorvelProjectOverviewDetailRow::Data> m_rows;
};
