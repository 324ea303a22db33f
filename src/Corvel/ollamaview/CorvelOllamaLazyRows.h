#pragma once

#include <QMap>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

// The rows of a scrolling list, made only as they come into view (and a
// screen ahead): fixed-height rows one below the other, padded 4 points,
// 2 apart. Its height is the whole list's from the start.
class CorvelOllamaLazyRows : public QWidget {
    Q_OBJECT
public:
    using MakeRow = std::function<QWidget*(qsizetype index, QWidget* parent)>;

    static constexpr int kRowHeight = 34;
    static constexpr int kSpacing = 2;
    static constexpr int kPadding = 4;

    explicit CorvelOllamaLazyRows(QWidget* parent = nullptr);

    // Makes the rows again, for `count` entries.
    void setRows(qsizetype count, MakeRow make);
    // Follows the scrolling of `area`, which shows this list.
    void follow(QAbstractScrollArea* area);
    qsizetype count() const { return m_count; }
    // The rows made so far, in list order.
    QList<QWidget*> madeRows() const { return m_rows.values(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fill();

    qsizetype m_count = 0;
    MakeRow m_make;
    QMap<qsizetype, QWidget*> m_rows;
};
