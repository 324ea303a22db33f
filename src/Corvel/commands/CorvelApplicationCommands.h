#pragma once

#include "CorvelCommandItem.h"

#include <QString>

#include <functional>
#include <optional>

// Helpers the menu commands share.
namespace CorvelApplicationCommands {

// The application-modal name prompt: the title as the question and as the
// first button, the message below it, "Cancel", and a 260×24 field holding
// `defaultValue` with the focus. Answers the text with spaces and tabs trimmed
// from both ends (line breaks kept), or nothing when that is empty or the user
// cancelled.
std::optional<QString> promptForName(const QString& title, const QString& message, const QString& defaultValue);

// Tests answer the prompt themselves (an empty function restores the dialog).
using NamePrompt = std::function<std::optional<QString>(const QString& title, const QString& message,
                                                        const QString& defaultValue)>;
void setNamePrompt(NamePrompt prompt);

// Hands an editor command id, unchanged, to the focused workspace's editor
// bridge, which passes it to the editor engine that shows the file. Nothing
// without a focused workspace.
void sendEditorCommand(const CorvelCommandContext& context, const QString& commandID);

// Spaces and tabs trimmed from both ends; line breaks stay.
QString trimSpacesAndTabs(const QString& text);

// Opens the tab `offset` places from the selected one, wrapping at both
// ends. Nothing without a workspace, open tabs or a selected file, or when
// the selected file is not among the tabs.
void selectAdjacentTab(int offset, CorvelNativeWorkspaceModel* workspace);

// Adds this application's items (the Corvel, File, Edit, View and Window
// items and the desktop's own) and the Navigate to Help items to the shared
// command model. Once per process; every menu bar calls it before it is made.
void installCommandSet();

// The items installCommandSet adds, for menus built over another model.
QList<CorvelCommandItem> platformItems();
QList<CorvelCommandItem> fileItems();
QList<CorvelCommandItem> editItems();
QList<CorvelCommandItem> viewItems();
QList<CorvelCommandItem> windowItems();

}  // namespace CorvelApplicationCommands
