/*
 * Maps each project task to its titles, its button symbol and the Python arguments that run it.
 * The functions are independent switches without state, and buttonLabel() takes its title from
 * shortTitle() so that buttons and result summaries use the same word. None of the switches has a
 * default case: a task outside the listed ones ends in an empty value, so a new task needs an
 * entry in each of them.
 */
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

ButtonLabel buttonLabel(CorvelProjectTask task)
{
    switch (task) {
    case CorvelProjectTask::compile:
        return {shortTitle(task), QStringLiteral("hammer")};
    case CorvelProjectTask::test:
        return {shortTitle(task), QStringLiteral("checkmark.circle")};
    case CorvelProjectTask::ruff:
        return {shortTitle(task), QStringLiteral("magnifyingglass")};
    case CorvelProjectTask::mypy:
        return {shortTitle(task), QStringLiteral("checkmark.shield")};
    case CorvelProjectTask::analyze:
        return {shortTitle(task), QStringLiteral("waveform.path.ecg")};
    case CorvelProjectTask::package:
        return {shortTitle(task), QStringLiteral("shippingbox")};
    }
    return {};
}

QString compileSkipPattern()
{
    // The doubled backslashes are C++ escapes, so the regular expression contains a single one and
    // the dot is literal. It has no anchors, so compileall skips a file when a match occurs
    // anywhere in its path, as in "./.venv/lib/a.py".
    return QStringLiteral("\\.venv|\\.git|__pycache__");
}

QStringList interpreterArguments(CorvelProjectTask task, const QStringList& extraArguments)
{
    // Extra arguments replace the "." entirely rather than adding to it: none gives "-m ruff check
    // .", while "src" gives "-m ruff check src".
    const QStringList orCurrentFolder = extraArguments.isEmpty() ? QStringList{QStringLiteral(".")} : extraArguments;
    switch (task) {
    case CorvelProjectTask::compile:
        // "-x" takes the next argument as its value, so the pattern has to follow it directly.
        // Here "." is fixed and extra arguments come after it, so unlike ruff, mypy and analyze
        // they add to the current folder instead of replacing it.
        return QStringList{QStringLiteral("-m"), QStringLiteral("compileall"), QStringLiteral("-q"), QStringLiteral("-x"),
                           compileSkipPattern(), QStringLiteral(".")} +
               extraArguments;
    case CorvelProjectTask::test:
        // No "." is filled in: without arguments pytest uses its own configuration or the current
        // folder to find tests.
        return QStringList{QStringLiteral("-m"), QStringLiteral("pytest")} + extraArguments;
    case CorvelProjectTask::ruff:
        return QStringList{QStringLiteral("-m"), QStringLiteral("ruff"), QStringLiteral("check")} + orCurrentFolder;
    case CorvelProjectTask::mypy:
        return QStringList{QStringLiteral("-m"), QStringLiteral("mypy")} + orCurrentFolder;
    case CorvelProjectTask::analyze:
        // "--outputjson" makes pyright write its report as JSON to standard output, so that output
        // is data rather than text lines.
        return QStringList{QStringLiteral("-m"), QStringLiteral("pyright"), QStringLiteral("--outputjson")} + orCurrentFolder;
    case CorvelProjectTask::package:
        return QStringList{QStringLiteral("-m"), QStringLiteral("build")} + extraArguments;
    }
    return {};
}

}  // namespace CorvelProjectTaskValues
