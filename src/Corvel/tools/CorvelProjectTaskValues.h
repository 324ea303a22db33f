#pragma once

#include <QString>
#include <QStringList>

#include "CorvelProjectTask.h"

// The names a project task is shown with and the arguments it runs with.
namespace CorvelProjectTaskValues {

// "Compile Project", "Run Tests", "Ruff Check", "Mypy Check", "Analyze Project", "Build Package".
QString title(CorvelProjectTask task);
// "Build", "Test", "Ruff", "Mypy", "Analyze", "Package".
QString shortTitle(CorvelProjectTask task);

// What a task button shows: the short title and the name of its symbol
// ("hammer", "checkmark.circle", …).
struct ButtonLabel {
    QString title;
    QString symbolName;
    bool operator==(const ButtonLabel&) const = default;
};
ButtonLabel buttonLabel(CorvelProjectTask task);

// The paths compileall leaves out: \.venv|\.git|__pycache__
QString compileSkipPattern();
// The interpreter's argument list for a task (the interpreter itself not
// included): "-m", the module, the task's fixed arguments, then the extra
// arguments; ruff, mypy and analyze check "." when no extra argument names
// what to check.
QStringList interpreterArguments(CorvelProjectTask task, const QStringList& extraArguments);

}  // namespace CorvelProjectTaskValues
