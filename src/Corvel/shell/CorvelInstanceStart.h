#pragma once

// What the small `corvel` (plain C++ on libc, no Qt) and the single instance
// agree on about a start.
namespace CorvelInstanceStart {

// The start lock's descriptor, handed to the program a start executes.
constexpr const char* kLockVariable = "CORVEL_INSTANCE_LOCK_FD";

}  // namespace CorvelInstanceStart
