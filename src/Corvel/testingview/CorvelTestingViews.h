#pragma once

// The Tests, Coverage and Profiler surfaces of every project window's
// results dock.
namespace CorvelTestingViews {
// Adds the three surfaces to the results dock's views (after the ones
// registered before). Once, at launch.
void install();
}  // namespace CorvelTestingViews
