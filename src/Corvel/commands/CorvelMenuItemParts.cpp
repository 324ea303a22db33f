/*
 * Builds command items and the closures they carry. Rules and triggers store no workspace: they
 * ask the context they are given for the focused one when they run, so one item serves whichever
 * workspace is focused then. Rules can be nested, and item puts the finished rule in front of the
 * trigger.
 */
#include "CorvelMenuItemParts.h"

#include "CorvelNativeWorkspaceModel.h"

namespace CorvelMenuItemParts {

CorvelCommandItem item(const QString& id, const QStringList& menuPath, const QString& title,
                       const QString& writtenShortcut, const QStringList& keys, const QString& symbol, Rule rule,
                       Trigger trigger)
{
    CorvelCommandItem made;
    made.id = id;
    made.menuPath = menuPath;
    made.title = title;
    made.writtenShortcut = writtenShortcut;
    for (const QString& key : keys)
        made.shortcuts.append(QKeySequence::fromString(key, QKeySequence::PortableText));
    made.symbol = symbol;
    // Copied, not moved: the trigger below needs the same rule, and an emptied one would count as
    // no rule and let the trigger run unchecked.
    made.isEnabled = rule;
    // The state may have changed since the menu was shown or the key bound.
    made.trigger = [rule = std::move(rule), trigger = std::move(trigger)](const Context& context) {
        if (!rule || rule(context))
            trigger(context);
    };
    return made;
}

CorvelCommandItem divider(const QStringList& menuPath)
{
    CorvelCommandItem made;
    made.kind = CorvelCommandItem::Kind::divider;
    made.menuPath = menuPath;
    return made;
}

CorvelCommandItem submenu(const QString& id, const QStringList& menuPath, const QString& title, const QString& symbol,
                          Rule rule)
{
    CorvelCommandItem made;
    made.kind = CorvelCommandItem::Kind::submenu;
    made.id = id;
    made.menuPath = menuPath;
    made.title = title;
    made.symbol = symbol;
    made.isEnabled = std::move(rule);
    return made;
}

Rule focused(std::function<bool(const Model&)> test)
{
    // Without a test, a focused workspace is enough; without a workspace the test is not called,
    // so it can take a reference.
    return [test = std::move(test)](const Context& context) {
        const Model* model = context.focusedWorkspace();
        return model && (!test || test(*model));
    };
}

Trigger onFocused(std::function<void(Model&)> act)
{
    return [act = std::move(act)](const Context& context) {
        if (Model* model = context.focusedWorkspace())
            act(*model);
    };
}

bool hasSelectedFile(const Model& model)
{
    return model.selectedFileURL().has_value();
}

Rule whileAvailable(std::function<bool()> available, Rule rule)
{
    // `rule` must not be empty, since it is called without a check; it is skipped while
    // `available` gives false.
    return [available = std::move(available), rule = std::move(rule)](const Context& context) {
        return available() && rule(context);
    };
}

}  // namespace CorvelMenuItemParts
