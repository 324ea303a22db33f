#pragma once

// The application's launch steps that join the subsystems together.
namespace CorvelApplicationLaunch {

// Starts the process's embedded interpreter with the package folders known
// now (the toolchain's, the last project's, the user's). Once per process,
// on the main thread, after the application folders are set up.
void startEmbeddedInterpreter();

}  // namespace CorvelApplicationLaunch
