#pragma once

// How far a project is ready for one kind of work. The words and colours
// shown for a value belong to the presentations and views, not to the value.

enum class CorvelProjectLanguageServerReadiness {
    disabled,
    noProject,
    helperRequired,
    interpreterIssue,
    virtualEnvironmentMissing,
    toolsNotInspected,
    pyrightMissing,
    ready,
};

enum class CorvelProjectInterpreterReadiness { issue, pythonIncompatible, pythonRequirementUnknown, ready, unverified };

enum class CorvelProjectVirtualEnvironmentReadiness {
    noProject,
    helperRequired,
    missing,
    ready,
    customInterpreter,
    embeddedRuntime,
};
