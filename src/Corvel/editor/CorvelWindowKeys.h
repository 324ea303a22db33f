#pragma once

#include <QKeySequence>

class QAction;
class QKeyEvent;
class QWidget;

// The keys a project window's menus bind, as the text widgets inside it see
// them. A text widget takes many keys before the window's shortcuts (Qt's
// standard bindings on X11 make Ctrl+E the end of the line and Ctrl+K the
// deletion to it); those the menus bind go to the menus, except the editing
// keys every text widget keeps.
namespace CorvelWindowKeys {

// The key, with the modifiers the menus' keys tell apart.
QKeySequence keysOf(const QKeyEvent& key);

// The enabled item of the menu bar of `inside`'s window that `key` triggers,
// or nullptr.
QAction* menuAction(const QWidget* inside, const QKeyEvent& key);

// Undo, redo, cut, copy, paste and select all: the focused text's own.
bool isEditingKey(const QKeyEvent& key);

// Whether `key`, pressed in a text widget inside a window, is the window's.
bool windowTakes(const QWidget* inside, const QKeyEvent& key);

}  // namespace CorvelWindowKeys
