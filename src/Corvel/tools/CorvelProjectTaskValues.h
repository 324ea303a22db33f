#pragma once

#include <QString>

#include "CorvelProjectTask.h"

// The names a project task is shown with.
namespace CorvelProjectTaskValues {

// "Compile Project", "Run Tests", "Ruff Check", "Mypy Check", "Analyze Project", "Build Package".
QString title(CorvelProjectTask task);
// "Build", "Test", "Ruff", "Mypy", "Analyze", "Package".
QString shortTitle(CorvelProjectTask task);

}  // namespace CorvelProjectTaskValues
