/*
 * Words the subject of a message by asking which alternative the variant holds: a configuration
 * gives its own name, a task its title, and a tool a fixed phrase.
 */
#include "CorvelExecutionSubject.h"

#include "CorvelProjectTaskValues.h"

QString corvelExecutionSubjectName(const CorvelExecutionSubject& subject)
{
    if (const auto* configuration = std::get_if<CorvelRunConfiguration>(&subject.value)) {
        return configuration->name;
    }
    if (const auto* task = std::get_if<CorvelProjectTask>(&subject.value)) {
        return CorvelProjectTaskValues::title(*task);
    }
    // With the other two alternatives ruled out, Tool is what remains, so std::get does not throw
    // here.
    switch (std::get<CorvelExecutionSubject::Tool>(subject.value)) {
    case CorvelExecutionSubject::Tool::activeRunConfiguration:
        return QStringLiteral("this run configuration");
    case CorvelExecutionSubject::Tool::tests:
        return QStringLiteral("project tests");
    case CorvelExecutionSubject::Tool::coverage:
        return QStringLiteral("code coverage");
    case CorvelExecutionSubject::Tool::profiler:
        return QStringLiteral("the Python profiler");
    }
    return {};
}
