#pragma once

#include <QString>

#include <variant>

#include "CorvelProjectTask.h"
#include "CorvelRunConfiguration.h"

// What a requirement message or a run is about.
struct CorvelExecutionSubject {
    // The tool actions.
    enum class Tool { activeRunConfiguration, tests, coverage, profiler };
    std::variant<CorvelRunConfiguration, CorvelProjectTask, Tool> value;
};

// The requirement wording of what an action is about: a configuration's
// name, a task's title, or the tool's phrase ("project tests").
QString corvelExecutionSubjectName(const CorvelExecutionSubject& subject);
