#pragma once

#include <QIcon>

#include <functional>

// An icon whose images are made the first time it is drawn or measured,
// not when it is set: a window's menus hold hundreds of icons and show few,
// and the application's icon is decoded while the launch goes on.
namespace CorvelIconOnFirstUse {

// `make` runs once, on the thread that first uses the icon (copies share
// what it made); a null result makes the icon null.
QIcon icon(std::function<QIcon()> make);
// The same, where `isNull` tells without making the images whether they
// will be null (a button's size asks that before anything is drawn).
QIcon icon(std::function<QIcon()> make, std::function<bool()> isNull);
// The same, with the Disabled mode's images apart: `addDisabled` adds them
// to what `make` made the first time that mode is drawn or measured (most
// icons are only ever drawn enabled).
QIcon icon(std::function<QIcon()> make, std::function<bool()> isNull, std::function<void(QIcon&)> addDisabled);

}  // namespace CorvelIconOnFirstUse
