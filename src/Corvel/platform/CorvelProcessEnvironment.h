#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

// The environment of the application's child processes. The embedded
// interpreter sets PYTHONHOME, PYTHONPATH, PYTHONIOENCODING, PYTHONUTF8 and
// MPLBACKEND for the application's own process; a child (the helper, node,
// a project's python or pytest) must not inherit them, or it would run
// against the application's standard library. Every starter of a child
// process takes its environment from `scrubbed()`.
namespace CorvelProcessEnvironment {

// The variables the embedded interpreter sets.
const QStringList& embeddedInterpreterVariables();

// Sets one of those variables for this process, remembering the value the
// application was started with (the first time only).
void setEmbeddedInterpreterVariable(const QString& name, const QByteArray& value);

// This process's environment with the embedded interpreter's variables back
// at the values the application was started with (absent when it had none).
QProcessEnvironment scrubbed();

}  // namespace CorvelProcessEnvironment
