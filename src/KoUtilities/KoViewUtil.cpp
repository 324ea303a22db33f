/*
 * Places, lists, shows and hides widgets, and passes work to the main thread. The hide and show
 * variants all end in the overload that compares states, so a change there reaches them all.
 */
#include "KoViewUtil.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QThread>
#include <QWidget>

bool util_fill_superview(QWidget* view)
{
    QWidget* parent = view ? view->parentWidget() : nullptr;
    if (!parent) {
        return false;
    }
    // A grid cell lets several children fill the same parent, stacked.
    auto* grid = qobject_cast<QGridLayout*>(parent->layout());
    if (!grid) {
        // A widget holds one layout at a time, so a parent with another kind takes the view as a
        // further item.
        if (parent->layout()) {
            parent->layout()->addWidget(view);
            return true;
        }
        grid = new QGridLayout(parent);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
    }
    grid->addWidget(view, 0, 0);
    return true;
}

bool util_fill_superview_to_edges(QWidget* view)
{
    return util_fill_superview(view);
}

void hide_view(QWidget* view, bool hidden)
{
    // isHidden() reads the view's own flag; isVisible() would also depend on its ancestors.
    if (view->isHidden() != hidden) {
        view->setHidden(hidden);
    }
}

void hide_view(QWidget* view)
{
    hide_view(view, true);
}

void show_view(QWidget* view, bool shown)
{
    hide_view(view, !shown);
}

void show_view(QWidget* view)
{
    hide_view(view, false);
}

// With children A (holding A1) and B, the result is A, A1, B.
QList<QWidget*> all_sub_views(const QWidget* view)
{
    QList<QWidget*> result;
    const QList<QWidget*> children = view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        result.append(child);
        result.append(all_sub_views(child));
    }
    return result;
}

void add_child(QWidget* container, QWidget* child, std::optional<QRect> frame)
{
    // Read before setParent, which moves the child to the new parent's origin and hides it; hence
    // also the show() at the end.
    const QRect keep = child->geometry();
    child->setParent(container);
    child->setGeometry(frame.value_or(keep));
    child->raise();
    child->show();
}

void remove_child(QWidget* child)
{
    // The former parent no longer deletes the child; the caller must.
    child->setParent(nullptr);
}

void KoQueueUtil::ko_mt(std::function<void()> block)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        block();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}
