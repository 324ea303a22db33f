#pragma once

#include <QList>
#include <QRect>

#include <functional>
#include <optional>

class QWidget;

// View helpers of the utility library, for views built by hand.

// Makes the view fill its parent (a zero-margin layout cell); without a
// parent nothing happens. Returns whether the view now fills a parent.
bool util_fill_superview(QWidget* view);
// The same, reached as four edges pinned at inset 0.
bool util_fill_superview_to_edges(QWidget* view);

// Sets the hidden state to `hidden` when it differs.
void hide_view(QWidget* view, bool hidden);
void hide_view(QWidget* view);
// Sets the hidden state to the inverse of `shown` when it differs.
void show_view(QWidget* view, bool shown);
void show_view(QWidget* view);

// Every descendant widget, depth first in pre-order; the view itself is not included.
QList<QWidget*> all_sub_views(const QWidget* view);

// Embeds `child` in `container` on top of its other children, at `frame`
// when one is given (else keeping the child's own geometry).
void add_child(QWidget* container, QWidget* child, std::optional<QRect> frame = std::nullopt);
// Takes the child out of its container.
void remove_child(QWidget* child);

class KoQueueUtil {
public:
    // Runs the block on the main thread: at once when already there, else
    // queued (and this returns before it runs).
    static void ko_mt(std::function<void()> block);
};
