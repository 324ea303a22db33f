#pragma once

// The Edit menu's platform items (Undo to Select All) run by id, as the menu
// bar runs them. A test using it links CorvelCommands.
#include "CorvelApplicationCommands.h"

#include <QStringList>

#include <algorithm>

namespace StandardEditsTest {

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
