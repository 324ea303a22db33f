#pragma once

#include "CorvelCommandItem.h"

#include <QList>
#include <QUrl>

#include <optional>

class CorvelNativeWorkspaceModel;

// The items of the Navigate, Code, Refactor, Run, Git and Help menus.
namespace CorvelNavigateToHelpCommands {

QList<CorvelCommandItem> navigateItems();
// The Code menu, then the Refactor menu.
QList<CorvelCommandItem> codeAndRefactorItems();
QList<CorvelCommandItem> runItems();
QList<CorvelCommandItem> gitItems();
QList<CorvelCommandItem> helpItems();

// Adds all of them to the shared command set; again does nothing.
void install();

// The open file is a "py" or "pyw" file and no ruff or rope transform of
// its buffer is under way.
bool canRunEditorTransform(const CorvelNativeWorkspaceModel& model);
// "https://<host>/manual/" with the host the bundle information names
// ("CorvelManualHost"); none when that does not make a web address.
std::optional<QUrl> manualURL();

}  // namespace CorvelNavigateToHelpCommands
