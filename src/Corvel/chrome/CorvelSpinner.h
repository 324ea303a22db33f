#pragma once

#include <QWidget>

class QTimer;

// A small indeterminate spinner: twelve ticks, the brightest one turning.
// It turns only while it is shown.
class CorvelSpinner : public QWidget {
public:
    static constexpr int side = 16;
    static constexpr int steps = 12;

    explicit CorvelSpinner(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    int m_step = 0;
};
