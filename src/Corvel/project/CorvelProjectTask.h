#pragma once

#include <QList>
#include <QString>

#include <optional>

// The project tasks; each is stored by its raw name.
enum class CorvelProjectTask { compile, test, ruff, mypy, analyze, package };

QString corvelProjectTaskRawValue(CorvelProjectTask task);
std::optional<CorvelProjectTask> corvelProjectTaskFromRaw(const QString& raw);
// Every task, in declaration order.
QList<CorvelProjectTask> corvelProjectTaskAllCases();
