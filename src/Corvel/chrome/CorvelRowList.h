#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

// A list drawn as rows of one widget, so a long list costs no widget per
// row. Its rows act as buttons: a row pressed and released with the left
// button is activated; a row's help text is its tooltip. Rows lie top to
// bottom in index order.
class CorvelRowList : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The row under `point` (its frame half-open), -1 for none.
    qsizetype rowAt(QPointF point) const;

protected:
    virtual qsizetype rowCount() const = 0;
    // The part of a row that takes clicks.
    virtual QRectF rowFrame(qsizetype index) const = 0;
    // Empty: no tooltip.
    virtual QString rowHelpText(qsizetype index) const = 0;
    virtual void activateRow(qsizetype index) = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    qsizetype m_pressed = -1;
};
