#pragma once

#include "CorvelCommandItem.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class CorvelNativeWorkspaceModel;

// The pieces the Navigate to Help items are made of: an item whose action
// re-checks its rule when it runs, dividers, fixed submenus, and rules and
// actions on the focused workspace.
namespace CorvelMenuItemParts {

using Context = CorvelCommandContext;
using Model = CorvelNativeWorkspaceModel;
using Rule = std::function<bool(const Context&)>;
using Trigger = std::function<void(const Context&)>;

// `keys` in portable text ("Ctrl+Shift+O"); the first is the menu's.
CorvelCommandItem item(const QString& id, const QStringList& menuPath, const QString& title,
                       const QString& writtenShortcut, const QStringList& keys, const QString& symbol, Rule rule,
                       Trigger trigger);
CorvelCommandItem divider(const QStringList& menuPath);
// A fixed submenu of `menuPath`; its items name {menuPath…, title}.
CorvelCommandItem submenu(const QString& id, const QStringList& menuPath, const QString& title, const QString& symbol,
                          Rule rule);

// A focused workspace for which `test` holds.
Rule focused(std::function<bool(const Model&)> test = {});
// Runs `act` on the focused workspace, nothing without one.
Trigger onFocused(std::function<void(Model&)> act);
bool hasSelectedFile(const Model& model);
// `rule`, while `available` says that what the item calls is there.
Rule whileAvailable(std::function<bool()> available, Rule rule);

}  // namespace CorvelMenuItemParts
