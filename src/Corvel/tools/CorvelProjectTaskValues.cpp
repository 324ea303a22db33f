#include "CorvelProjectTaskValues.h"

namespace CorvelProjectTaskValues {

QString title(CorvelProjectTask task)
{
    switch (task) {
    case CorvelProjectTask::compile:
        return QStringLiteral("Compile Project");
    case CorvelProjectTask::test:
        return QStringLiteral("Run Tests");
    case CorvelProjectTask::ruff:
        return QStringLiteral("Ruff Check");
    case CorvelProjectTask::mypy:
        return QStringLiteral("Mypy Check");
    case CorvelProjectTask::analyze:
        return QStringLiteral("Analyze Project");
    case CorvelProjectTask::package:
        return QStringLiteral("Build Package");
    }
    return {};
}

QString shortTitle(CorvelProjectTask task)
{
    switch (task) {
    case CorvelProjectTask::compile:
        return QStringLiteral("Build");
    case CorvelProjectTask::test:
        return QStringLiteral("Test");
    case CorvelProjectTask::ruff:
        return QStringLiteral("Ruff");
    case CorvelProjectTask::mypy:
        return QStringLiteral("Mypy");
    case CorvelProjectTask::analyze:
        return QStringLiteral("Analyze");
    case CorvelProjectTask::package:
        return QStringLiteral("Package");
    }
    return {};
}

}  // namespace CorvelProjectTaskValues
