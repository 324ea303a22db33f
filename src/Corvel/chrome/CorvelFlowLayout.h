#pragma once

#include <QLayout>
#include <QList>

// A row of widgets (a card's buttons) that wraps onto further rows where
// the space is narrower than the row, each row centred or left-aligned, so
// a narrow column never cuts a button off. A widget wider than the space
// alone is given the space's width.
class CorvelFlowLayout : public QLayout {
public:
    explicit CorvelFlowLayout(QWidget* parent = nullptr, int spacing = 8, Qt::Alignment rows = Qt::AlignHCenter);
    ~CorvelFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    // Where each shown item goes in a space of `width` from (0, 0): the
    // pure placement behind the layout.
    QList<QRect> places(int width) const;

private:
    QList<QLayoutItem*> m_items;
    Qt::Alignment m_rows;
};
