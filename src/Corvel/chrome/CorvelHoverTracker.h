#pragma once

#include <QObject>

class QWidget;

// Follows the pointer over a widget (entering sets, leaving clears) and
// redraws the widget when that changes: the hover state of the chrome's
// small buttons.
class CorvelHoverTracker : public QObject {
    Q_OBJECT
public:
    explicit CorvelHoverTracker(QWidget* widget);

    bool isHovering() const { return m_hovering; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    bool m_hovering = false;
};
