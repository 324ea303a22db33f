#pragma once

class QWidget;

// Takes a widget that a view replaces out of sight and out of its layout at
// once, and deletes it once control is back in the event loop. The call may
// come from inside one of the widget's own signals (a button's click, a
// menu's action), which still run on it after the slot returns.
void corvelRetireWidget(QWidget* widget);
