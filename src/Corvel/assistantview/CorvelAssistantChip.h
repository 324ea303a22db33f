#pragma once

#include <QToolButton>

#include "CorvelInk.h"

class QMenu;

// The assistant panel's small pull-down: a rounded label with a down
// chevron that opens the menu of choices. Disabled, it is dimmed, does not
// open and keeps its neutral background under the pointer.
class CorvelAssistantChip : public QToolButton {
    Q_OBJECT
public:
    CorvelAssistantChip(const QString& title, const CorvelInk& ink, const QString& help, bool sizesToText,
                        QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setInk(const CorvelInk& ink);
    const QString& title() const { return m_title; }
    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_title;
    CorvelInk m_ink;
    bool m_sizesToText = false;
    bool m_hovering = false;
};
