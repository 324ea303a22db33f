#pragma once

#include <QString>

#include <tl/expected.hpp>

// Modules of our own that the application loads when it first needs them
// (the web engine's views, the Secret Service's jobs), so that a start does
// not load their libraries.
namespace CorvelModule {

// Loads `path`, or else `<folder of the program>/../lib/corvel/<fileName>`,
// as the build and the installed trees lay it out, for the life of the
// process with every symbol bound now (a module that does not fit the
// program fails here, not at a later call), and gives the address of its
// `entry`. The errors name the module as `what` ("The web engine's module")
// and say `noEntry` ("has no views") when the entry is missing.
tl::expected<void*, QString> load(const QString& fileName, const char* entry, const QString& what,
                                  const QString& noEntry, const QString& path = {});

}  // namespace CorvelModule
