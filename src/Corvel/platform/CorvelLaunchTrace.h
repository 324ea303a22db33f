#pragma once

// Where a start's time goes. With CORVEL_LAUNCH_TRACE set (not "0"), each
// launch step writes one line to standard error:
//
//   [launch]   412.3 ms  (+ 18.0)  the step's name
//
// the milliseconds since `corvel` started (the small program that executes
// corvel-app passes its start on in CORVEL_LAUNCH_TRACE_ORIGIN) and since the
// step before. Without the variable a step costs one test of a flag. Plain
// C++ and libc: the small `corvel`, which has no Qt, builds it in.
namespace CorvelLaunchTrace {

bool enabled();

// Writes the step's line when tracing.
void step(const char* name);

// Called first by the program every start runs: later steps, in this
// process and in the one it executes, count from here.
void markOrigin();

}  // namespace CorvelLaunchTrace
