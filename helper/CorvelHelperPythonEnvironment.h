#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <optional>

// The Python a project's requests run with: its custom interpreter when one
// is given, else the project's .venv when it exists, else the python3 on the
// helper's PATH.
struct CorvelHelperInterpreter {
    QString projectPath;
    QString pythonExecutable;
    QString virtualEnvironment;  // empty: the interpreter is not in a virtual environment
    bool venvExists = false;     // whether the project's own .venv exists

    bool operator==(const CorvelHelperInterpreter&) const = default;
};

// What the interpreter says about itself (version, site-packages, installed
// distributions), read by running a fixed script in it.
struct CorvelHelperInterpreterProbe {
    QString pythonVersion;
    QString sitePackagesPath;
    std::optional<QStringList> installedPackages;

    bool operator==(const CorvelHelperInterpreterProbe&) const = default;
};

namespace CorvelHelperPythonEnvironment {

// <project>/.venv
QString projectVenvPath(const QString& projectPath);
// A folder with pyvenv.cfg and an executable bin/python.
bool isVirtualEnvironment(const QString& folder);
// The virtual environment an interpreter at <venv>/bin/<name> belongs to; empty when none.
QString virtualEnvironmentOf(const QString& pythonExecutable);
// python3 on the helper's PATH, else /usr/bin/python3.
QString defaultPython();

// `customInterpreterPath` must already be absolute; it must name an
// executable file. The error is a sentence for the user.
tl::expected<CorvelHelperInterpreter, QString> resolve(const QString& projectPath,
                                                       const std::optional<QString>& customInterpreterPath);

// The arguments that make an interpreter print its probe as one JSON line.
QStringList probeArguments();
std::optional<CorvelHelperInterpreterProbe> parseProbe(const QByteArray& output);

// "pythonExecutable" and, when there is one, "virtualEnvironment" of a reply.
void insertInterpreter(QJsonObject& reply, const CorvelHelperInterpreter& interpreter);
// The same for a reply record (CorvelHelperRecords).
template <typename Reply>
void setInterpreter(Reply& reply, const CorvelHelperInterpreter& interpreter)
{
    reply.pythonExecutable = interpreter.pythonExecutable;
    if (!interpreter.virtualEnvironment.isEmpty()) {
        reply.virtualEnvironment = interpreter.virtualEnvironment;
    }
}

// The "v1/project/environment" reply of an interpreter.
QJsonObject environmentReply(const CorvelHelperInterpreter& interpreter,
                             const std::optional<CorvelHelperInterpreterProbe>& probe);
// The same reply shape for a project whose environment could not be read.
QJsonObject environmentFailure(const QString& projectPath, const QString& message);

}  // namespace CorvelHelperPythonEnvironment
