#pragma once

#include <QPointer>
#include <QWidget>

#include "CorvelInk.h"

// The floating name of a small button while the pointer is over it: the
// title at its natural width (never cut or wrapped), on the palette's panel
// colour in a rounded rectangle outlined in white at 0.14. It is a child of
// the window view (else of the top-level window), raised above everything,
// so no card or dock clips it; it takes no clicks.
class CorvelHoverLabel : public QWidget {
    Q_OBJECT
public:
    // Where the label stands against its anchor.
    enum class Placement {
        // Leading edge on the anchor's, vertically centred, 27 points right.
        beside,
        // Centred under the anchor's bottom edge, 27 points down.
        below,
    };
    static constexpr int offset = 27;

    CorvelHoverLabel(const QString& title, const CorvelInk& ink);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setInk(const CorvelInk& ink);

    // Shows the label for `anchor` (following it to its current window view);
    // hide() takes it away.
    void showFor(QWidget* anchor, Placement placement);
    // The widget labels of `anchor` are children of.
    static QWidget* hostFor(QWidget* anchor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    CorvelInk m_ink;
};

// Shows a widget's hover label while the pointer is over the widget, even a
// disabled one (enter and leave still reach it), and takes it away when the
// pointer leaves or the widget hides; the label goes with the widget.
class CorvelHoverLabelTracker : public QObject {
    Q_OBJECT
public:
    CorvelHoverLabelTracker(QWidget* anchor, CorvelHoverLabel::Placement placement, const QString& title,
                            const CorvelInk& ink);
    ~CorvelHoverLabelTracker() override;

    bool isHovering() const { return m_hovering; }
    // The label while it is shown.
    CorvelHoverLabel* label() const { return m_hovering ? m_label.data() : nullptr; }
    void setTitle(const QString& title);
    void setInk(const CorvelInk& ink);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_anchor;
    CorvelHoverLabel::Placement m_placement;
    QString m_title;
    CorvelInk m_ink;
    bool m_hovering = false;
    QPointer<CorvelHoverLabel> m_label;
};
