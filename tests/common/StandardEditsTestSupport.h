#pragma once

// The Edit menu's platform items (Undo to Select All) run by id, as the menu
// bar runs them, and the focus they act on. A test using it links
// CorvelCommands.
#include "CorvelApplicationCommands.h"
#include "CorvelTestTime.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace StandardEditsTest {

// Gives the focus to `view`'s focus proxy (a web view's page widget) in its
// active window, as a click would; false when it never gets there.
inline bool focusProxyOf(QWidget* view)
{
    QWidget* proxy = view ? view->focusProxy() : nullptr;
    if (!proxy)
        return false;
    view->window()->activateWindow();
    proxy->setFocus();
    return CorvelTest::waitFor([proxy] { return QApplication::focusWidget() == proxy; });
}

// Runs the items `ids` in turn in `context`; false, having run none, when one is missing.
inline bool run(const QStringList& ids, const CorvelCommandContext& context)
{
    const QList<CorvelCommandItem> items = CorvelApplicationCommands::platformItems();
    QList<const CorvelCommandItem*> found;
    for (const QString& id : ids) {
        const auto item = std::find_if(items.cbegin(), items.cend(), [&](const CorvelCommandItem& one) { return one.id == id; });
        if (item == items.cend())
            return false;
        found.append(&*item);
    }
    for (const CorvelCommandItem* item : std::as_const(found))
        item->trigger(context);
    return true;
}

}  // namespace StandardEditsTest
