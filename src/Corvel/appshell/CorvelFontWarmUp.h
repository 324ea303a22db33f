#pragma once

// The desktop's fonts made ready on a worker while the launch goes on: the
// first window to measure text would otherwise read every font
// configuration file, list the installed fonts into Qt's font database and
// work out the fallback families of its font first (a third of the
// launcher's making). fontconfig keeps one configuration per process and
// may start on any thread; Qt's font database is safe to use from any
// thread and fills once, under its lock.
namespace CorvelFontWarmUp {

// First thing in the program, before the QApplication: the configuration.
void start();
// Once the QApplication exists: the font database and the fallbacks of the
// desktop's general and fixed fonts.
void applicationMade();
// Waits for the worker: before the first window is made, so that nothing
// is read twice. Harmless without start().
void finish();
// Whether finish() would return at once.
bool ready();

}  // namespace CorvelFontWarmUp
