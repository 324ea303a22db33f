#pragma once

#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// The environment every child of the helper starts from. An embedded
// interpreter's settings must never reach a project's own Python, so they are
// removed whatever the helper itself was started with.
namespace CorvelHelperChildEnvironment {

// This process's environment without the variables an embedded interpreter
// sets (CorvelProcessEnvironment::embeddedInterpreterVariables(): PYTHONHOME,
// PYTHONPATH, PYTHONIOENCODING, PYTHONUTF8, MPLBACKEND), whatever values the
// helper was started with.
QProcessEnvironment base();

// What a Python run gets on top of the base: PYTHONNOUSERSITE and
// PYTHONUNBUFFERED, and for a virtual environment VIRTUAL_ENV and a PATH with
// its bin folder first. `virtualEnvironment` empty means none.
QMap<QString, QString> pythonRunVariables(const QString& virtualEnvironment);

// The base, the run variables, then the caller's own variables (a run
// configuration's environment is the user's choice and wins).
QProcessEnvironment forPython(const QString& virtualEnvironment, const QMap<QString, QString>& userVariables = {});

// A sentence naming the first variable that cannot be passed to a child
// (a name that is not a shell identifier, a NUL in a value); none when all are fine.
std::optional<QString> invalidVariable(const QMap<QString, QString>& variables);

// "NAME=value" strings for execve.
QList<QByteArray> toEnvironmentBlock(const QProcessEnvironment& environment);

}  // namespace CorvelHelperChildEnvironment
