/*
 * Maps each project task to the raw name it is stored under and back again, with the reverse
 * lookup built on the forward one, so the names are spelled in one place.
 */
#include "CorvelProjectTask.h"

QString corvelProjectTaskRawValue(CorvelProjectTask task)
{
    switch (task) {
    case CorvelProjectTask::compile: return QStringLiteral("compile");
    case CorvelProjectTask::test: return QStringLiteral("test");
    case CorvelProjectTask::ruff: return QStringLiteral("ruff");
    case CorvelProjectTask::mypy: return QStringLiteral("mypy");
    case CorvelProjectTask::analyze: return QStringLiteral("analyze");
    case CorvelProjectTask::package: return QStringLiteral("package");
    }
    // Reached only by a value that matches no enumerator, such as one cast from an integer; the
    // result is then a null string.
    return {};
}

std::optional<CorvelProjectTask> corvelProjectTaskFromRaw(const QString& raw)
{
    // A task left out of corvelProjectTaskAllCases() could be written but not read back. Matching
    // is case-sensitive, so "Ruff" gives none.
    for (CorvelProjectTask task : corvelProjectTaskAllCases()) {
        if (corvelProjectTaskRawValue(task) == raw) {
            return task;
        }
    }
    return std::nullopt;
}

QList<CorvelProjectTask> corvelProjectTaskAllCases()
{
    return {CorvelProjectTask::compile, CorvelProjectTask::test,    CorvelProjectTask::ruff,
            CorvelProjectTask::mypy,    CorvelProjectTask::analyze, CorvelProjectTask::package};
}
